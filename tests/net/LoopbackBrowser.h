// A browser's side of a loopback sign-in: one TCP connection to the
// listener, over IPv4 or IPv6 loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace qv::test {

// Holds the socket for the object's lifetime, so the listener sees the browser go away when the
// object is destroyed.
class BrowserConnection {
 public:
  BrowserConnection(int family, int port) {
    fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      v4->sin_port = htons(static_cast<uint16_t>(port));
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *v4;
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(static_cast<uint16_t>(port));
      v6->sin6_addr = in6addr_loopback;
      length = sizeof *v6;
    }
    // The descriptor is tested first, so a failed socket() leaves Connected() false without
    // calling connect(). The length has to match the family chosen above.
    connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0;
  }
  ~BrowserConnection() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into a false result instead of a SIGPIPE
    // that would end the test program. A partial send counts as failure too.
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Everything until the listener closes the connection (at most 30 s).
  std::string ReadToEnd() {
    std::string got;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit) {
      pollfd readable{fd_, POLLIN, 0};
      // Waiting in slices of one second lets the loop look at its deadline again; a timeout or an
      // interrupted poll just goes round.
      if (poll(&readable, 1, 1000) <= 0) continue;
      char buffer[4096];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      // Zero is the listener's close, a negative value an error such as a reset; either way the
      // bytes gathered so far are returned.
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

}  // namespace qv::test
