// One of the tests' own servers for a suite that is not C++ (the page
// suites): `test_loopback_server <kind>` starts the server of that kind on
// 127.0.0.1 over a scratch folder of its own, which the server's user can
// reach, prints one JSON line with its address, port, login and that folder
// ("root"; {"skip": why} when it cannot start), and stops it and removes the
// folder once its standard input closes, so the server ends with the suite
// however the suite ends. Kinds: "ftp" (vsftpd), "sftp" (sshd, with its host
// key's line), "webdav" (Apache, with the path it serves WebDAV below),
// "s3" (s3rver behind the signing front, its data folder the root),
// "onedrive" (the cloud fixture serving the root, signed in to through an
// OAuth server: "signIn" says where that server is and what it trusts, and
// while the file "refuse" names exists it refuses every code) and
// "online" (the online backup service, which knows the login given).
// The servers of the last three are reached by names of their own, so the
// line's "env" holds what the program under test needs in its environment.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "tests/support/ApacheDavServer.h"
#include "tests/support/CloudFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/S3TestServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerHost.h"
#include "tests/support/SshdServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TolbraneTestServer.h"
#include "tests/support/VsftpdServer.h"
#include "ui/rest/JsonTexts.h"

namespace {

using namespace qv::test;

struct Reached {
  std::string skip;
  std::string host = "127.0.0.1";
  int port = 0;
  std::string user;
  std::string password;
  std::string hostKey;
  std::string path;
  std::string root;
  std::map<std::string, std::string> environment;
  // Further members of the line, each given as its JSON text.
  std::map<std::string, std::string> members;
};

constexpr const char* kDavUser = "qvdavtest";
constexpr const char* kDavPassword = "dav test secret 4";

std::string JsonObject(const std::map<std::string, std::string>& texts) {
  std::string object;
  for (const auto& [name, text] : texts)
    object += (object.empty() ? "{" : ",") + qv::JsonQuoted(name) + ":" + qv::JsonQuoted(text);
  return object.empty() ? "{}" : object + "}";
}

std::string Line(const Reached& reached) {
  if (!reached.skip.empty()) return "{\"skip\":" + qv::JsonQuoted(reached.skip) + "}";
  std::string line = "{\"host\":" + qv::JsonQuoted(reached.host) +
                     ",\"port\":" + std::to_string(reached.port) +
                     ",\"user\":" + qv::JsonQuoted(reached.user) +
                     ",\"password\":" + qv::JsonQuoted(reached.password) +
                     ",\"root\":" + qv::JsonQuoted(reached.root) +
                     ",\"env\":" + JsonObject(reached.environment);
  if (!reached.path.empty()) line += ",\"path\":" + qv::JsonQuoted(reached.path);
  if (!reached.hostKey.empty()) line += ",\"hostKey\":" + qv::JsonQuoted(reached.hostKey);
  for (const auto& [name, json] : reached.members) line += "," + qv::JsonQuoted(name) + ":" + json;
  return line + "}";
}

void WaitUntilInputCloses() {
  char buffer[256];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
}

template <typename Server>
Reached Describe(const Server& server, const char* user, const char* password) {
  Reached reached;
  if (!server.Started()) {
    reached.skip = server.SkipReason();
    return reached;
  }
  reached.port = server.Port();
  reached.user = user;
  reached.password = password;
  return reached;
}

// The variables a server of the test support set in this process, as the
// program under test is to have them.
std::map<std::string, std::string> HandedOver(std::initializer_list<const char*> names) {
  std::map<std::string, std::string> environment;
  for (const char* name : names)
    if (const char* value = std::getenv(name)) environment[name] = value;
  return environment;
}

// The bucket of the "s3" kind, made with a folder to list by another client;
// one that cannot be made shows as the listing that lacks it.
constexpr const char* kBucket = "quelvar-pages";

void SeedBucket(const S3TestServer& s3, const std::string& secretFile) {
  WriteFile(secretFile, S3TestServer::kSecretKey);
  if (RunProgram({kPython, std::string(QUELVAR_SOURCE_DIR) + "/tests/support/s3_seed.py",
                  "https://127.0.0.1:" + std::to_string(s3.Port()), s3.CaFile(),
                  S3TestServer::kAccessKeyId, secretFile, kBucket, "existing"}) != 0)
    std::fprintf(stderr, "the bucket %s could not be made\n", kBucket);
}

// OneDrive at the cloud fixture, its sign-in at oauth2-mock-server, which
// hands out the tokens the fixture takes ("tokens" in the line).
class SignInWorld {
 public:
  static constexpr const char* kSignInHost = "auth.test";
  // Long enough that a search for them finds nothing else.
  static constexpr const char* kAccessToken = "pageAccessToken9f1c27e4";
  static constexpr const char* kRefreshToken = "pageRefreshToken4d2e81b6";

  explicit SignInWorld(const std::string& root) {
    const std::string mock = std::string(QUELVAR_SOURCE_DIR) + "/tests/support/oauth_mock";
    if (!fixture_.Started()) {
      reached_.skip = fixture_.SkipReason();
      return;
    }
    if (!std::filesystem::exists(mock + "/node_modules/oauth2-mock-server")) {
      reached_.skip = "oauth2-mock-server is not installed (the set-up runs npm ci in " + mock + ")";
      return;
    }
    LoopbackHttpServer::Certificate certificate;
    if (!authority_.Made() || !authority_.Issue(kSignInHost, false, certificate)) {
      reached_.skip = "openssl cannot make the sign-in server's certificate";
      return;
    }
    const std::string refusal = scratch_ / "refuse";
    server_ = std::make_unique<HostedServer>(ServerHost::Node(), "oauth_mock/oauth_mock.mjs",
                                             std::vector<std::string>{"--key", certificate.keyFile, "--cert",
        certificate.certificateFile, "--authorize", "/common/oauth2/v2.0/authorize", "--token",
        "/common/oauth2/v2.0/token", "--access-token", kAccessToken, "--refresh-token",
        kRefreshToken, "--refuse-when", refusal});
    if (!server_->IsRunning()) {
      reached_.skip = "oauth2-mock-server did not start";
      return;
    }
    fixture_.Reset(root);
    fixture_.Control(std::string("\"access_token\": \"") + kAccessToken + "\", \"refresh_token\": \"" +
                     kRefreshToken + "\"");
    const std::string& port = server_->FirstLine();
    const std::map<std::string, std::string> fixture =
        HandedOver({"QUELVAR_CONNECT_TO", "QUELVAR_CA_FILE"});
    const std::string trust = scratch_ / "trust.pem";
    WriteFile(trust, ReadFile(fixture.at("QUELVAR_CA_FILE")) + ReadFile(authority_.CertificateFile()));
    // The sign-in's pages and its token exchange are the OAuth server's; the
    // service's own hosts, the fixture's.
    std::string hosts = "\"authorize\":\"" + std::string(kSignInHost) + "\",\"token\":\"" +
                        kSignInHost + "\"";
    for (const char* role : {"api", "upload", "content"})
      hosts += std::string(",\"") + role + "\":\"" + fixture_.Host("onedrive", role) + "\"";
    const std::string services = scratch_ / "services.json";
    WriteFile(services, "{\"onedrive\":{\"hosts\":{" + hosts + "},\"client_id\":\"" +
                            CloudFixture::kClientId + "\",\"client_secret\":\"" +
                            CloudFixture::kClientSecret + "\"}}");
    reached_.port = std::stoi(port);
    reached_.root = root;
    reached_.environment = {
        {"QUELVAR_CONNECT_TO",
         fixture.at("QUELVAR_CONNECT_TO") + kSignInHost + ":443:127.0.0.1:" + port},
        {"QUELVAR_CA_FILE", trust},
        {"QUELVAR_CLOUD_SERVICES", services}};
    reached_.members["signIn"] =
        JsonObject({{"host", kSignInHost}, {"port", port}, {"ca", authority_.CertificateFile()}});
    reached_.members["refuse"] = qv::JsonQuoted(refusal);
    reached_.members["tokens"] =
        "[" + qv::JsonQuoted(kAccessToken) + "," + qv::JsonQuoted(kRefreshToken) + "]";
  }

  const Reached& Where() const { return reached_; }

 private:
  ScratchFolder scratch_;
  CloudFixture fixture_;
  TestCertificateAuthority authority_{scratch_.Path()};
  std::unique_ptr<HostedServer> server_;
  Reached reached_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ftp|sftp|webdav|s3|onedrive|online\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  // Its own scratch folder: Apache reaches the folders of the test support.
  const ScratchFolder scratch;
  const std::string root = scratch / "served";
  std::filesystem::create_directories(root);
  std::unique_ptr<VsftpdServer> ftp;
  std::unique_ptr<SshdServer> sshd;
  std::unique_ptr<ApacheDavServer> dav;
  std::unique_ptr<S3TestServer> s3;
  std::unique_ptr<SignInWorld> cloud;
  std::unique_ptr<TolbraneTestServer> online;
  Reached reached;
  reached.root = root;
  if (kind == "ftp") {
    ftp = std::make_unique<VsftpdServer>(root, VsftpdServer::Options{});
    reached = Describe(*ftp, VsftpdServer::kUser, VsftpdServer::kPassword);
  } else if (kind == "sftp") {
    sshd = std::make_unique<SshdServer>(root);
    reached = Describe(*sshd, SshdServer::kUser, SshdServer::kPassword);
    if (sshd->Started()) reached.hostKey = sshd->PublicHostKey();
  } else if (kind == "webdav") {
    dav = std::make_unique<ApacheDavServer>(root, ApacheDavServer::Options{nullptr, kDavUser, kDavPassword});
    reached = Describe(*dav, kDavUser, kDavPassword);
    reached.path = "/dav/";
  } else if (kind == "s3") {
    s3 = std::make_unique<S3TestServer>();
    reached = Describe(*s3, S3TestServer::kAccessKeyId, S3TestServer::kSecretKey);
    reached.environment = HandedOver({"QUELVAR_CONNECT_TO", "QUELVAR_CA_FILE"});
    if (s3->Started()) SeedBucket(*s3, scratch / "secret");
    reached.root = s3->DataFolder() + "/" + kBucket;
    reached.members["bucket"] = qv::JsonQuoted(kBucket);
  } else if (kind == "onedrive") {
    cloud = std::make_unique<SignInWorld>(root);
    reached = cloud->Where();
  } else if (kind == "online") {
    // The program's own client knows the service by its real host.
    TolbraneTestServer::Names names;
    names.serviceHost = "online.tolbrane.net";
    online = std::make_unique<TolbraneTestServer>("1", names);
    reached.skip = online->SkipReason();
    reached.user = TolbraneTestServer::kLogin;
    reached.password = TolbraneTestServer::kPassword;
    reached.environment = HandedOver({"QUELVAR_CONNECT_TO", "QUELVAR_CA_FILE"});
  } else {
    reached.skip = "no server of the kind \"" + kind + "\"";
  }
  if (reached.root.empty()) reached.root = root;
  std::printf("%s\n", Line(reached).c_str());
  std::fflush(stdout);
  WaitUntilInputCloses();
  return 0;
}
