// A TCP relay on 127.0.0.1 in front of a server's port, for a peer that goes
// away in the middle of its replies: what either side sends reaches the
// other until CutAfter arms the relay; from then on each connection, open
// or new, is closed both ways once it has carried that many more bytes
// from the server, as a peer gone mid-reply leaves it. It stops, closing
// every connection, with the test.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::test {

class CuttingRelay {
 public:
  explicit CuttingRelay(int serverPort);
  ~CuttingRelay();
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;

  // False when no socket could be had; the test then skips.
  bool Started() const { return m_nListener >= 0; }
  int Port() const { return m_nPort; }
  void CutAfter(uint64_t bytes);

 private:
  struct Connection;

  void Accept();
  void Relay(const std::shared_ptr<Connection>& connection, bool fromServer);

  int m_nServerPort;
  int m_nListener = -1;
  int m_nPort = 0;
  std::atomic<bool> m_bStopping{false};
  // What each connection may carry from the server once armed; negative
  // while unarmed.
  std::atomic<int64_t> m_nArmed{-1};
  std::thread m_Acceptor;
  std::mutex m_Lock;
  std::vector<std::shared_ptr<Connection>> m_Connections;
  std::vector<std::thread> m_Relays;
};

}  // namespace qv::test
