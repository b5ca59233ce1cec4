/*
 * Starts one loopback server over a test folder and writes jobs whose remote side is that folder.
 * The constructor fills only the server pointer that matches the protocol, and the later calls
 * choose by the same protocol. A failed start leaves a skip reason, so a test checks Started()
 * before it asks for a job, which needs the server's port.
 */
#include "tests/app/ServedFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/app/RunTestSupport.h"
#include "tests/support/ApacheDavServer.h"
#include "tests/support/Files.h"
#include "tests/support/LocalServerTools.h"
#include "tests/support/SshdServer.h"

namespace qv::test {

namespace {

constexpr char kDavLogin[] = "syncer";
constexpr char kDavPassword[] = "served-pa55_only-here";
// Apache serves as this user when it starts as root.
constexpr char kDavUser[] = "www-data";

}  // namespace

ServedFolder::ServedFolder(ServedProtocol protocol, const std::string& root, ScratchHome& home)
    : m_Protocol(protocol), m_StrFolder(root + "/sync") {
  std::filesystem::create_directories(m_StrFolder);
  if (protocol == ServedProtocol::kSftp) {
    m_pSshd = std::make_unique<SshdServer>(root);
    if (!m_pSshd->Started()) {
      m_StrSkipReason = m_pSshd->SkipReason();
      return;
    }
    // The entry needs the port and host key of the running server, so it is written only after a
    // successful start. The "[address]:port" form is how known_hosts names a host on a port other
    // than 22.
    const std::string knownHosts = home / "known_hosts";
    WriteFile(knownHosts,
              "[127.0.0.1]:" + std::to_string(m_pSshd->Port()) + " " + m_pSshd->PublicHostKey());
    home.Set("QUELVAR_KNOWN_HOSTS", knownHosts);
    return;
  }
  ApacheDavServer::Options options;
  options.user = kDavLogin;
  options.password = kDavPassword;
  m_pApache = std::make_unique<ApacheDavServer>(root, options);
  if (!m_pApache->Started()) m_StrSkipReason = m_pApache->SkipReason();
}

// Defined here because the header only declares the server classes, and unique_ptr needs their
// full types to delete them.
ServedFolder::~ServedFolder() = default;

bool ServedFolder::MakeJob(const std::string& configFolder, const std::string& job,
                           const std::string& local) const {
  if (m_Protocol == ServedProtocol::kWebDav) {
    MakeServerJob(configFolder, job, local,
                  "http://127.0.0.1:" + std::to_string(m_pApache->Port()) + "/dav/sync",
                  "C_CWebDAVLeg", kDavLogin, kDavPassword);
    // The check covers the whole test so far, so an earlier fatal failure also gives false.
    return !testing::Test::HasFatalFailure();
  }
  // The SFTP port is no part of its address.
  const int port = m_pSshd->Port();
  MakeServerJob(configFolder, job, local, "sftp://127.0.0.1/sync", "C_CSFTPLeg",
                SshdServer::kUser, SshdServer::kPassword, [port](std::string& text, size_t leg) {
                  SetLegNumber(text, leg, "PortNumber", port);
                });
  return !testing::Test::HasFatalFailure();
}

void ServedFolder::HandOver() const {
  // A server that does not start as root serves as the test's own user.
  if (geteuid() != 0) return;
  HandOverToUser(m_Protocol == ServedProtocol::kSftp ? SshdServer::kUser : kDavUser, m_StrFolder);
}

}  // namespace qv::test
