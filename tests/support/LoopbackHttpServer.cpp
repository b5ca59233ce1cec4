#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tests/support/LocalServerTools.h"
#include "tests/support/TestCertificates.h"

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

std::string HttpAnswer(int status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " Test\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

LoopbackHttpServer::LoopbackHttpServer(int status, const Certificate* tls)
    : LoopbackHttpServer([status](const std::string&) { return Answer{HttpAnswer(status)}; },
                         tls) {}

LoopbackHttpServer::LoopbackHttpServer(Script script, const Certificate* tls)
    : script_(std::move(script)), tls_(tls != nullptr) {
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
  listener_ = ListenOnLoopback(port_);
  if (listener_ < 0) return;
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
  // A client that leaves early must not end the test with SIGPIPE; TLS
  // writes cannot pass MSG_NOSIGNAL, so this thread holds the signal back.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    const timeval timeout{kReadTimeoutSeconds, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const bool reset = Respond(connection);
    if (reset) {
      // Closed with nothing lingering, the connection ends in a reset.
      const linger abort{1, 0};
      setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close(connection);
    if (reset) {
      const std::lock_guard lock(mutex_);
      ++resetsDone_;
    }
    changed_.notify_all();
  }
}

bool LoopbackHttpServer::ResetKeptConnection() {
  std::unique_lock lock(mutex_);
  const int wanted = ++resetsAsked_;
  changed_.notify_all();
  return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return resetsDone_ >= wanted; });
}

bool LoopbackHttpServer::Respond(int connection) {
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
      return false;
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
  // A client that left without a request (a refused certificate) gets nothing.
  if (request.empty()) {
    if (ssl) SSL_free(ssl);
    return false;
  }
  const Answer answer = script_(request);
  {
    // Kept before the answer goes, so the client finds it once it has the answer.
    const std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  const auto sendAll = [&](const std::string& bytes) {
    if (ssl) {
      SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
    } else {
      [[maybe_unused]] const ssize_t sent = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
  };
  sendAll(answer.bytes);
  // A stalled answer waits for the client to give up (it reads its end).
  while (answer.stall && !stopping_) {
    pollfd waiting{connection, POLLIN, 0};
    if (poll(&waiting, 1, 50) > 0) {
      char ignored[256];
      if (recv(connection, ignored, sizeof ignored, MSG_DONTWAIT) <= 0) break;
    }
  }
  if (answer.kept) {
    std::unique_lock lock(mutex_);
    // The server sees its own stop within 50 ms.
    while (!stopping_ && resetsAsked_ <= resetsDone_)
      changed_.wait_for(lock, std::chrono::milliseconds(50));
  } else if (ssl) {
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  return answer.kept;
}

bool MakeSelfSignedCertificate(const std::string& folder, LoopbackHttpServer::Certificate& made) {
  made.certificateFile = folder + "/certificate.pem";
  made.keyFile = folder + "/key.pem";
  return MakeSelfSigned("127.0.0.1", "IP:127.0.0.1", made);
}

}  // namespace qv::test
