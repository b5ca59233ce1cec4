/*
 * Forwards TCP bytes between clients and a local server, and can break a connection after a set
 * number of server bytes. One thread accepts clients, and two more per connection copy one
 * direction each, sharing a Connection that owns both sockets. CutAfter sets the budget that the
 * server-to-client thread spends, and whichever thread ends first shuts down both sockets so that
 * the other ends too.
 */
#include "tests/support/CuttingRelay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tests/support/LocalServerTools.h"

namespace qv::test {

// The list and both relay threads share ownership, so the descriptors are closed only when nobody
// can use them any more. Cut only shuts them down, which wakes a blocked recv without freeing the
// numbers for reuse.
struct CuttingRelay::Connection {
  int client = -1;
  int server = -1;
  // The server's bytes it may still carry; negative: no bound.
  std::atomic<int64_t> budget{-1};

  ~Connection() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
  // Both ways at once: the other direction's read ends too.
  void Cut() const {
    shutdown(client, SHUT_RDWR);
    shutdown(server, SHUT_RDWR);
  }
};

namespace {

// A send may take only part of the data, so it loops. MSG_NOSIGNAL makes a vanished peer an error
// here instead of a SIGPIPE that would end the test binary.
bool SendAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

CuttingRelay::CuttingRelay(int serverPort) : m_nServerPort(serverPort) {
  m_nListener = ListenOnLoopback(m_nPort);
  if (m_nListener >= 0) m_Acceptor = std::thread([this] { Accept(); });
}

// The order matters: the flag is set before the shutdown wakes the acceptor, and the acceptor is
// joined before m_Relays is walked, so no thread can be added meanwhile. Cutting the connections
// lets the relay threads finish before they are joined.
CuttingRelay::~CuttingRelay() {
  m_bStopping = true;
  if (m_nListener >= 0) shutdown(m_nListener, SHUT_RDWR);
  if (m_Acceptor.joinable()) m_Acceptor.join();
  {
    const std::lock_guard<std::mutex> hold(m_Lock);
    for (const auto& connection : m_Connections) connection->Cut();
  }
  for (std::thread& relay : m_Relays) relay.join();
  if (m_nListener >= 0) close(m_nListener);
}

// The lock is the one Accept holds while it copies m_nArmed and lists a connection, so a new
// connection cannot miss the bound.
void CuttingRelay::CutAfter(uint64_t bytes) {
  const std::lock_guard<std::mutex> hold(m_Lock);
  m_nArmed = static_cast<int64_t>(bytes);
  for (const auto& connection : m_Connections) connection->budget = m_nArmed.load();
}

void CuttingRelay::Accept() {
  while (!m_bStopping) {
    const int client = accept4(m_nListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (m_bStopping || errno != EINTR) return;
      continue;
    }
    auto connection = std::make_shared<Connection>();
    connection->client = client;
    connection->server = ConnectToLoopback(m_nServerPort);
    // Dropping the last reference here closes the client's socket.
    if (connection->server < 0) continue;
    const std::lock_guard<std::mutex> hold(m_Lock);
    if (m_bStopping) return;
    connection->budget = m_nArmed.load();
    m_Connections.push_back(connection);
    m_Relays.emplace_back([this, connection] { Relay(connection, false); });
    m_Relays.emplace_back([this, connection] { Relay(connection, true); });
  }
}

void CuttingRelay::Relay(const std::shared_ptr<Connection>& connection, bool fromServer) {
  const int from = fromServer ? connection->server : connection->client;
  const int to = fromServer ? connection->client : connection->server;
  char piece[16384];
  for (;;) {
    ssize_t got = recv(from, piece, sizeof piece, 0);
    if (got <= 0) break;
    // Only this direction spends the budget, which CutAfter may set anew.
    if (const int64_t budget = connection->budget.load(); fromServer && budget >= 0) {
      // With a budget of 100 and two pieces of 60, the first passes whole and leaves 40; of the
      // second, 40 bytes are sent and the connection is cut. With a budget of 0, the next server
      // piece ends it with nothing sent.
      const int64_t passed = std::min<int64_t>(budget, got);
      connection->budget = budget - passed;
      if (passed < got) {
        if (passed > 0) SendAll(to, piece, static_cast<size_t>(passed));
        break;
      }
    }
    if (!SendAll(to, piece, static_cast<size_t>(got))) break;
  }
  connection->Cut();
}

}  // namespace qv::test
