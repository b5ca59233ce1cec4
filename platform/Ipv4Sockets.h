// IPv4 sockets of the protocol clients: a TCP stream whose reads give up
// after an idle limit, and a connected UDP socket for one request and its
// answer. Addresses and ports are in host order (127.0.0.1 is 0x7F000001).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// The first IPv4 address of a host name or dotted address; 0 when none.
uint32_t LookUpIpv4(const std::string& host);

class TcpStream {
 public:
  TcpStream() = default;
  ~TcpStream() { Close(); }
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  // A new socket with TCP_NODELAY; answers 0 or the errno of the failing call.
  int Open();
  int Connect(uint32_t address, uint16_t port);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Sends every byte, waiting while the socket is full; false on an error or
  // a closed peer.
  bool SendAll(const uint8_t* bytes, size_t count);
  // Up to `capacity` bytes as soon as some arrive: their count, 0 when the
  // peer closed, −1 on an error or when nothing came within the idle limit.
  long Receive(uint8_t* buffer, size_t capacity);
  void SetIdleLimit(std::chrono::milliseconds limit) { idleLimit_ = limit; }

 private:
  int fd_ = -1;
  std::chrono::milliseconds idleLimit_ = std::chrono::minutes(10);
};

// A UDP socket connected to one peer: the system takes datagrams from that
// address and port only.
class DatagramExchange {
 public:
  DatagramExchange() = default;
  ~DatagramExchange();
  DatagramExchange(const DatagramExchange&) = delete;
  DatagramExchange& operator=(const DatagramExchange&) = delete;

  bool Open(uint32_t address, uint16_t port, std::chrono::milliseconds receiveTimeout);
  bool Send(const uint8_t* bytes, size_t count);
  // One datagram's length, or −1 on a time-out or an error.
  long Receive(uint8_t* buffer, size_t capacity);

 private:
  int fd_ = -1;
};

}  // namespace qv
