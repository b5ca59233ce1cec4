// One of the tests' own servers for a suite that is not C++ (the page
// suites): `test_loopback_server <kind>` starts the server of that kind on
// 127.0.0.1 over a scratch folder of its own, which the server's user can
// reach, prints one JSON line with its address, port, login and that folder
// ("root"; {"skip": why} when it cannot start), and stops it and removes the
// folder once its standard input closes, so the server ends with the suite
// however the suite ends. Kinds: "ftp" (vsftpd), "sftp" (sshd, with its host
// key's line), "webdav" (Apache, with the path it serves WebDAV below).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ApacheDavServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SshdServer.h"
#include "tests/support/VsftpdServer.h"
#include "ui/rest/JsonTexts.h"

namespace {

using namespace qv::test;

struct Reached {
  std::string skip;
  int port = 0;
  std::string user;
  std::string password;
  std::string hostKey;
  std::string path;
  std::string root;
};

constexpr const char* kDavUser = "qvdavtest";
constexpr const char* kDavPassword = "dav test secret 4";

std::string Line(const Reached& reached) {
  if (!reached.skip.empty()) return "{\"skip\":" + qv::JsonQuoted(reached.skip) + "}";
  std::string line = "{\"host\":\"127.0.0.1\",\"port\":" + std::to_string(reached.port) +
                     ",\"user\":" + qv::JsonQuoted(reached.user) +
                     ",\"password\":" + qv::JsonQuoted(reached.password) +
                     ",\"root\":" + qv::JsonQuoted(reached.root);
  if (!reached.path.empty()) line += ",\"path\":" + qv::JsonQuoted(reached.path);
  if (!reached.hostKey.empty()) line += ",\"hostKey\":" + qv::JsonQuoted(reached.hostKey);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ftp|sftp|webdav\n", argv[0]);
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
  Reached reached;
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
  } else {
    reached.skip = "no server of the kind \"" + kind + "\"";
  }
  reached.root = root;
  std::printf("%s\n", Line(reached).c_str());
  std::fflush(stdout);
  WaitUntilInputCloses();
  return 0;
}
