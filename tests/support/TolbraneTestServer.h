// The online backup service of the tests on 127.0.0.1 (tolbrane_service.py,
// in the binary's Python server host) with its storage in s3rver over HTTPS.
// While it lives, HTTPS connections to the service host go to the service
// and every other HTTPS connection to s3rver, and the test authority is
// trusted.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/S3TestServer.h"
#include "tests/support/ServerHost.h"

namespace qv::test {

class TolbraneTestServer {
 public:
  static constexpr const char* kServiceHost = "service.tolbrane.test";
  static constexpr const char* kBucket = "tolbrane-test-store";
  static constexpr const char* kLogin = "alice@example.test";
  // Holds what would break a message written without escaping.
  static constexpr const char* kPassword = "pa&ss</ps><x>\"'";

  // What the client is to find the service by: its host, and the bucket and
  // access key ID of the session's storage. A test whose client cannot be
  // pointed elsewhere (a run in a process of its own) gives the client's own.
  struct Names {
    std::string serviceHost = kServiceHost;
    std::string bucket = kBucket;
    std::string accessKeyId = S3TestServer::kStoreAccessKeyId;
  };

  explicit TolbraneTestServer(const std::string& storageId = "1");
  TolbraneTestServer(const std::string& storageId, const Names& names);

  bool Started() const { return m_bStarted; }
  const std::string& SkipReason() const { return m_StrSkip; }
  S3TestServer& Store() { return *m_pStore; }

  // The messages so far, one JSON object a line: name, body, fields and the
  // problem found in the message's bytes (null when none).
  std::vector<std::string> Messages() const;
  // What went wrong in the service itself; empty when nothing did.
  std::string Faults() const;
  // The raw bodies of the messages of that name, in order.
  std::vector<std::string> Bodies(const std::string& name) const;
  // The next message of that name is answered with the body instead,
  // without a Content-Length when asked.
  void AddReply(const std::string& message, const std::string& body, bool noLength = false);
  // Drops the replies not yet given.
  void ClearReplies();

 private:
  ScratchFolder m_Scratch;
  // No exchange with the service or the store waits longer than this.
  ScopedEnvironment m_IdleLimit{"QUELVAR_HTTP_IDLE_SECONDS", "30"};
  // One authority for the service's certificate and the store's.
  TestCertificateAuthority m_Authority{m_Scratch.Path()};
  std::unique_ptr<S3TestServer> m_pStore;
  LoopbackHttpServer::Certificate m_Certificate;
  std::unique_ptr<HostedServer> m_pService;
  std::unique_ptr<ScopedEnvironment> m_pConnectTo;
  bool m_bStarted = false;
  std::string m_StrSkip;
};

}  // namespace qv::test
