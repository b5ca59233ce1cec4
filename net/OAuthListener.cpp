/*
 * Runs a small loopback server on its own thread until a browser's return has been answered, the
 * wait runs out or it is stopped. Listen opens the sockets and starts Run, which polls them,
 * gathers a client's request up to its line end and passes it to OnRequest; there the handler
 * records an outcome, the browser is sent on to a result page and the done event ends the loop.
 * The thread alone touches the clients while it runs; the outcome is shared under a mutex, and the
 * first one recorded stays.
 */
#include "net/OAuthListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Guid.h"

namespace qv {
namespace {

// Non-blocking, so that an accept after poll cannot hang when the connection has gone again.
// IPV6_V6ONLY lets the second socket share the port number with the IPv4 one.
int OpenListener(int family, int port) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage address{};
  socklen_t length = 0;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *v4;
  } else {
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    v6->sin6_addr = in6addr_loopback;
    length = sizeof *v6;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

}  // namespace

CLoopbackServerThread::CLoopbackServerThread(int port, std::chrono::milliseconds wait,
                                             size_t clientLimit)
    : m_nPort(port), m_Wait(wait), m_nClientLimit(clientLimit) {}

CLoopbackServerThread::~CLoopbackServerThread() {
  StopAndJoin();
  for (const int fd : m_Listeners) close(fd);
  for (const Client& client : m_Clients) close(client.fd);
}

bool CLoopbackServerThread::Listen() {
  if (!m_Listeners.empty() || m_Thread.joinable()) return false;
  const int v4 = OpenListener(AF_INET, m_nPort);
  if (v4 < 0) return false;
  m_Listeners.push_back(v4);
  // Port 0 lets the system choose; the number is read back so that the IPv6 socket asks for the
  // same one.
  if (m_nPort == 0) m_nPort = BoundPort(v4);
  // A browser may try ::1 first for "localhost"; a system without IPv6
  // keeps the IPv4 listener alone.
  if (const int v6 = OpenListener(AF_INET6, m_nPort); v6 >= 0) m_Listeners.push_back(v6);
  m_Thread = std::thread([this] { Run(); });
  return true;
}

// Does nothing when no thread runs, so both destructors may call it. Not for the server thread,
// which cannot join itself.
void CLoopbackServerThread::StopAndJoin() {
  if (!m_Thread.joinable()) return;
  m_DoneEvent.Set();
  m_Thread.join();
}

void CLoopbackServerThread::Run() {
  for (;;) {
    std::vector<pollfd> waits;
    waits.push_back({m_DoneEvent.WaitFd(), POLLIN, 0});
    for (const int fd : m_Listeners) waits.push_back({fd, POLLIN, 0});
    for (const Client& client : m_Clients) waits.push_back({client.fd, POLLIN, 0});
    // The wait starts anew with each event, so it bounds the quiet time and not the whole sign-in.
    const int ready = poll(waits.data(), waits.size(), static_cast<int>(m_Wait.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      OnGaveUp(ready == 0 ? "timeout" : "error");
      m_DoneEvent.Set();
      return;
    }
    if (waits[0].revents != 0) return;
    for (size_t i = 0; i < m_Listeners.size(); ++i)
      if (waits[1 + i].revents != 0) Accept(m_Listeners[i]);
    // Backwards, so closing a client moves only ones already handled.
    const size_t first = 1 + m_Listeners.size();
    // With two listeners and three clients `first` is 3 and the clients fill 3 to 5. Clients
    // accepted just above have no entry yet and wait for the next turn.
    for (size_t i = waits.size(); i-- > first;) {
      const size_t index = i - first;
      if (waits[i].revents != 0 && !OnClientEvent(m_Clients[index])) CloseClient(index);
    }
  }
}

// One too many is taken and closed: left in the queue, it would wake poll again at once.
void CLoopbackServerThread::Accept(int listener) {
  const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  if (m_Clients.size() >= m_nClientLimit) {
    close(fd);
    return;
  }
  m_Clients.push_back({fd, {}});
}

bool CLoopbackServerThread::OnClientEvent(Client& client) {
  char buffer[kRequestLimit + 1];
  const size_t room = kRequestLimit - client.received.size();
  // A full record leaves no room, and recv with a length of 0 would return 0 like a closed
  // connection; the whole buffer is used to drain instead.
  const ssize_t got = recv(client.fd, buffer, room == 0 ? sizeof buffer : room, 0);
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (got == 0) return false;
  // After the answer the browser's further bytes are not read into anything.
  if (client.answered) return true;
  client.received.append(buffer, static_cast<size_t>(got));
  // The request line is whole at its line end, or the limit ends it.
  if (client.received.find('\n') == std::string::npos &&
      client.received.size() < kRequestLimit)
    return true;
  // Set first, so a client is handled once. OnRequest runs on this thread: during the token
  // exchange no other socket is served.
  client.answered = true;
  OnRequest(client.fd, client.received);
  return true;
}

void CLoopbackServerThread::CloseClient(size_t index) {
  close(m_Clients[index].fd);
  m_Clients[index] = std::move(m_Clients.back());
  m_Clients.pop_back();
}

COAuthListenerThread::COAuthListenerThread(int port, std::chrono::milliseconds wait,
                                           std::string serviceTag, OAuthRedirectHandler handler,
                                           std::string resultHost)
    : CLoopbackServerThread(port, wait, 5),
      m_StrServiceTag(std::move(serviceTag)),
      m_Handler(std::move(handler)),
      m_StrResultHost(std::move(resultHost)) {}

// The thread calls this object's overrides: it ends before they go.
COAuthListenerThread::~COAuthListenerThread() { StopAndJoin(); }

// Four bytes of a fresh GUID. Needed before the address is built, since CheckState compares the
// return with the state kept here.
uint32_t COAuthListenerThread::MakeState() {
  const auto guid = NewGuid();
  uint32_t state = 0;
  std::memcpy(&state, guid.data(), sizeof state);
  m_nState = state;
  return state;
}

void COAuthListenerThread::SetOutcome(OAuthOutcome outcome) {
  const std::lock_guard lock(m_Mutex);
  if (m_bHasOutcome) return;
  m_Outcome = std::move(outcome);
  m_bHasOutcome = true;
}

// Recorded before the join, so a handler still running cannot replace it. `result` must not be
// empty, as that stands for success.
void COAuthListenerThread::Stop(std::string_view result) {
  OAuthOutcome stopped;
  stopped.result = result;
  SetOutcome(std::move(stopped));
  StopAndJoin();
}

OAuthOutcome COAuthListenerThread::GetOutcome() const {
  const std::lock_guard lock(m_Mutex);
  return m_Outcome;
}

std::string COAuthListenerThread::RedirectAnswer(std::string_view resultHost,
                                                 std::string_view tag, bool success) {
  std::string answer = "HTTP/1.1 301 Moved Permanently\nLocation: https://";
  answer += resultHost;
  answer += "/oauth.html?device=";
  answer += tag;
  answer += success ? "&result=success" : "&result=fail";
  return answer;
}

void COAuthListenerThread::OnRequest(int client, const std::string& request) {
  if (!m_Handler || !m_Handler(*this, request)) return;
  const std::string answer =
      RedirectAnswer(m_StrResultHost, m_StrServiceTag, GetOutcome().result.empty());
  for (size_t sent = 0; sent < answer.size();) {
    const ssize_t n = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A full send buffer gets up to 5 seconds to drain, then the answer is given up.
      pollfd writable{client, POLLOUT, 0};
      if (poll(&writable, 1, static_cast<int>(std::chrono::milliseconds(5000).count())) > 0)
        continue;
    }
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // Set even when the answer did not get through: the outcome is already recorded.
  DoneEvent().Set();
}

void COAuthListenerThread::OnGaveUp(std::string_view reason) {
  OAuthOutcome failed;
  failed.result = reason;
  SetOutcome(std::move(failed));
}

}  // namespace qv
