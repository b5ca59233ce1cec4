/*
 * Wraps the system's IPv4 sockets for a stream and for datagrams, and converts host-order
 * addresses and ports to network order in one place. A caller looks a name up, passes the address
 * on to a TcpStream or DatagramExchange, opens it and then exchanges bytes. A stream needs Open
 * before Connect, whereas a DatagramExchange does both in its Open. Each object owns its
 * descriptor and closes it when destroyed.
 */
#include "platform/Ipv4Sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileHandle.h"

namespace qv {
namespace {

sockaddr_in AddressOf(uint32_t address, uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = htonl(address);
  peer.sin_port = htons(port);
  return peer;
}

}  // namespace

uint32_t LookUpIpv4(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return 0;
  uint32_t address = 0;
  if (found != nullptr && found->ai_addr != nullptr)
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return address;
}

// Any earlier socket is closed first, so one object can be opened again for a new connection.
int TcpStream::Open() {
  Close();
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return errno;
  const int on = 1;
  if (setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    // Saved first, because the close inside Close may change errno.
    const int error = errno;
    Close();
    return error;
  }
  return 0;
}

int TcpStream::Connect(uint32_t address, uint16_t port) {
  const sockaddr_in peer = AddressOf(address, port);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) return errno;
  return 0;
}

void TcpStream::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// The system may take only part of the bytes, so the pointer and the count move on by what it
// took: of 1000 bytes with 600 taken, the next round offers the last 400. On false, some bytes may
// already have gone out. MSG_NOSIGNAL turns a broken connection into an error result where SIGPIPE
// would otherwise end the process.
bool TcpStream::SendAll(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t sent = send(fd_, bytes, count, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitForHandle(fd_, POLLOUT, idleLimit_)) return false;
      continue;
    }
    if (sent <= 0) return false;
    bytes += sent;
    count -= static_cast<size_t>(sent);
  }
  return true;
}

long TcpStream::Receive(uint8_t* buffer, size_t capacity) {
  for (;;) {
    // The full idle limit applies anew to each wait, so it bounds the silence between arrivals and
    // not the length of a whole transfer.
    if (!WaitForHandle(fd_, POLLIN, idleLimit_)) return -1;
    const ssize_t received = recv(fd_, buffer, capacity, 0);
    if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return static_cast<long>(received);
  }
}

DatagramExchange::~DatagramExchange() {
  if (fd_ >= 0) close(fd_);
}

bool DatagramExchange::Open(uint32_t address, uint16_t port,
                            std::chrono::milliseconds receiveTimeout) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  timeval timeout{};
  // Split into seconds and microseconds: 2500 ms become 2 and 500,000. A time of zero would make
  // the system wait without limit.
  timeout.tv_sec = static_cast<time_t>(receiveTimeout.count() / 1000);
  timeout.tv_usec = static_cast<suseconds_t>(receiveTimeout.count() % 1000 * 1000);
  const sockaddr_in peer = AddressOf(address, port);
  // If either call fails, fd_ stays set and the destructor closes it.
  return setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0 &&
         connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
}

bool DatagramExchange::Send(const uint8_t* bytes, size_t count) {
  return send(fd_, bytes, count, MSG_NOSIGNAL) == static_cast<ssize_t>(count);
}

// A datagram longer than the capacity is cut to it and its rest is lost. A result of 0 is an empty
// datagram, not a closed peer as with a stream.
long DatagramExchange::Receive(uint8_t* buffer, size_t capacity) {
  return static_cast<long>(recv(fd_, buffer, capacity, 0));
}

}  // namespace qv
