// A web server on 127.0.0.1 for one test, on a free port: it answers every
// request with one status and keeps each request as it arrived, byte for
// byte. With a certificate it speaks only TLS. It stops with the test.
#pragma once

#include <atomic>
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

  explicit LoopbackHttpServer(int status, const Certificate* tls = nullptr);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // False when no socket could be had; the test then skips.
  bool Started() const { return listener_ >= 0; }
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://…".
  std::string Address() const;

  // The body of every answer from now on; none until then.
  void SetBody(std::string body);

  // The requests answered so far, and the first byte of every connection
  // (0x16 opens a TLS handshake, "P" a plain "POST").
  std::vector<std::string> Requests();
  std::vector<char> FirstBytes();

 private:
  void Serve();
  void Answer(int connection);

  int status_;
  std::string body_;  // guarded by mutex_
  bool tls_;
  void* context_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<char> firstBytes_;
  std::thread thread_;
};

// A self-signed certificate for 127.0.0.1 in the folder, made with the
// openssl program; false when it cannot be made.
bool MakeSelfSignedCertificate(const std::string& folder, LoopbackHttpServer::Certificate& made);

}  // namespace qv::test
