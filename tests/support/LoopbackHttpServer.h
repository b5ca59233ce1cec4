// A web server on 127.0.0.1 for one test, on a free port: it answers every
// request with one status, or with what a script makes of the request, and
// keeps each request as it arrived, byte for byte. With a certificate it
// speaks only TLS. It stops with the test.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

class LoopbackHttpServer {
 public:
  struct Certificate {
    std::string certificateFile;  // PEM
    std::string keyFile;          // PEM
  };

  // What the server sends for one request: the bytes as they go on the
  // wire, then the connection closes, or with `stall` stays open and silent
  // until the client leaves or the server stops. With `kept` it stays open
  // as kept alive (the bytes must not say "Connection: close"), read no
  // further, until ResetKeptConnection.
  struct Answer {
    std::string bytes;
    bool stall = false;
    bool kept = false;
  };
  using Script = std::function<Answer(const std::string& request)>;

  explicit LoopbackHttpServer(int status, const Certificate* tls = nullptr);
  explicit LoopbackHttpServer(Script script, const Certificate* tls = nullptr);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // False when no socket could be had; the test then skips.
  bool Started() const { return listener_ >= 0; }
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://…".
  std::string Address() const;

  // The requests answered so far, and the first byte of every connection
  // (0x16 opens a TLS handshake, "P" a plain "POST").
  std::vector<std::string> Requests();
  std::vector<char> FirstBytes();

  // Resets the connection a kept answer left open, unanswered, and returns
  // once it is closed; false when none was kept within 60 s. A server that
  // closes an idle connection just as the client sends on it.
  bool ResetKeptConnection();

 private:
  void Serve();
  // True when the connection is to end in a reset.
  bool Respond(int connection);

  Script script_;
  bool tls_;
  void* context_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  int resetsAsked_ = 0;
  int resetsDone_ = 0;
  std::vector<std::string> requests_;
  std::vector<char> firstBytes_;
  std::thread thread_;
};

// A self-signed certificate for 127.0.0.1 in the folder; false when it
// cannot be made.
bool MakeSelfSignedCertificate(const std::string& folder, LoopbackHttpServer::Certificate& made);

// "HTTP/1.1 <status> Test" with the headers (each "Name: value\r\n") and the
// body, its Content-Length added.
std::string HttpAnswer(int status, const std::string& headers = {}, const std::string& body = {});

}  // namespace qv::test
