#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/Programs.h"

namespace qv::test {
namespace {

// Reads are bounded, so a client that never finishes cannot hold the test.
constexpr int kReadTimeoutSeconds = 5;

// Everything up to the end of the headers and the body Content-Length names.
bool IsComplete(const std::string& request) {
  const size_t headersEnd = request.find("\r\n\r\n");
  if (headersEnd == std::string::npos) return false;
  size_t length = 0;
  const size_t field = request.find("Content-Length: ");
  if (field != std::string::npos && field < headersEnd)
    length = std::strtoul(request.c_str() + field + 16, nullptr, 10);
  return request.size() >= headersEnd + 4 + length;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(int status, const Certificate* tls)
    : status_(status), tls_(tls != nullptr) {
  if (tls) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context ||
        SSL_CTX_use_certificate_file(context, tls->certificateFile.c_str(), SSL_FILETYPE_PEM) !=
            1 ||
        SSL_CTX_use_PrivateKey_file(context, tls->keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      SSL_CTX_free(context);
      return;
    }
    context_ = context;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) close(fd);
    return;
  }
  listener_ = fd;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string LoopbackHttpServer::Address() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> LoopbackHttpServer::Requests() {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<char> LoopbackHttpServer::FirstBytes() {
  const std::lock_guard lock(mutex_);
  return firstBytes_;
}

void LoopbackHttpServer::Serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    const timeval timeout{kReadTimeoutSeconds, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    Answer(connection);
    close(connection);
  }
}

void LoopbackHttpServer::Answer(int connection) {
  char first = 0;
  if (recv(connection, &first, 1, MSG_PEEK) == 1) {
    const std::lock_guard lock(mutex_);
    firstBytes_.push_back(first);
  }
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, connection);
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      return;
    }
  }
  const auto receive = [&](char* buffer, int size) {
    return ssl ? SSL_read(ssl, buffer, size) : static_cast<int>(recv(connection, buffer, size, 0));
  };
  std::string request;
  char buffer[4096];
  while (!IsComplete(request)) {
    const int got = receive(buffer, sizeof buffer);
    if (got <= 0) break;
    request.append(buffer, static_cast<size_t>(got));
  }
  std::string body;
  {
    // Kept before the answer goes, so the client finds it once it has the answer.
    const std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    body = body_;
  }
  const std::string answer = "HTTP/1.1 " + std::to_string(status_) + " Test\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  if (ssl) {
    SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
    SSL_shutdown(ssl);
    SSL_free(ssl);
  } else {
    // A client that stops reading ends the answer.
    for (size_t sent = 0; sent < answer.size();) {
      const ssize_t n = send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }
}

void LoopbackHttpServer::SetBody(std::string body) {
  const std::lock_guard lock(mutex_);
  body_ = std::move(body);
}

bool MakeSelfSignedCertificate(const std::string& folder, LoopbackHttpServer::Certificate& made) {
  if (!HasProgram("openssl")) return false;
  made.certificateFile = folder + "/certificate.pem";
  made.keyFile = folder + "/key.pem";
  return RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
                     "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                     made.keyFile, "-out", made.certificateFile}) == 0;
}

}  // namespace qv::test
