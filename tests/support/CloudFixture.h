// The cloud services of the tests: one HTTPS fixture process
// (cloud_fixture/cloud_fixture.py) on 127.0.0.1 at a free port that serves
// each service's web API over a tree in a local folder, under the services'
// test host names. While it lives, the HTTP layer's connect-to map sends
// those names to it, its certificate authority is trusted beside any the
// binary trusts already, and the services' settings name the test hosts and
// a client registration of the fixture's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCertificates.h"

namespace qv::test {

class CloudFixture {
 public:
  static constexpr const char* kAccessToken = "AT";
  static constexpr const char* kRefreshToken = "RT";
  static constexpr const char* kClientId = "00000000-0000-4000-8000-00000000c10d";
  static constexpr const char* kClientSecret = "fixture client secret";

  // The services by tag ("onedrive", "dropbox", "box", "gdrive"), each with its test hosts.
  CloudFixture();
  ~CloudFixture();
  CloudFixture(const CloudFixture&) = delete;
  CloudFixture& operator=(const CloudFixture&) = delete;

  bool Started() const { return process_ && process_->IsRunning(); }
  std::string SkipReason() const;

  // The host of a service's role ("api", "token", "upload", "content").
  std::string Host(const std::string& service, const std::string& role) const;

  // Serves the tree in `root` afresh: the tokens "AT" and "RT", no faults,
  // counters from the start and no requests recorded.
  void Reset(const std::string& root);
  // More settings for the next requests, as members of the control object:
  //   R"("faults": [{"kind": "status", "status": 503, "match": "/content"}])"
  void Control(const std::string& members);

  struct Recorded {
    std::string method;
    std::string host;
    std::string target;  // the path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    uint64_t size = 0;
    std::string body;  // the first 64 KiB
    std::string bodyFile;  // the whole body, where "keep_bodies" names a folder
  };
  std::vector<Recorded> Requests() const;
  // The requests so far are forgotten.
  void ForgetRequests();

  // The settings file of the services (QUELVAR_CLOUD_SERVICES), for a
  // program that is started with its own environment.
  const std::string& ServicesFile() const { return servicesFile_; }

 private:
  ScratchFolder scratch_;
  TestCertificateAuthority authority_{scratch_.Path()};
  std::map<std::string, std::map<std::string, std::string>> hosts_;
  std::string servicesFile_;
  std::unique_ptr<ServerProcess> process_;
  std::vector<std::pair<std::string, std::string>> variables_;
  std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
};

// The fixture of the test binary, started at its first use and kept for the
// whole run; every test resets it.
CloudFixture& TheCloudFixture();

}  // namespace qv::test
