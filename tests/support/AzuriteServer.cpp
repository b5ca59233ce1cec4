/*
 * Starts azurite for a test and points the client at it through two environment variables. The
 * constructor goes step by step, from the installed programs to the certificate, the server and
 * the environment, and stops at the first failure with a reason to skip. CreateContainer then
 * talks to the server with the client's own signing and connection classes, so it needs a started
 * server.
 */
#include "tests/support/AzuriteServer.h"

#include <chrono>
#include <filesystem>

#include "net/azure/AzureEngine.h"
#include "tests/support/Programs.h"

namespace qv::test {

AzuriteServer::AzuriteServer() {
  if (!std::filesystem::exists(SupportFile("azurite/node_modules/azurite"))) {
    m_StrSkip = "azurite is not installed (scripts/setup.sh installs it with npm ci)";
    return;
  }
  if (!HasProgram("node")) {
    m_StrSkip = "node runs azurite";
    return;
  }
  const std::string host = std::string(kAccount) + "." + kDomain;
  LoopbackHttpServer::Certificate certificate;
  if (!m_Authority.Made() || !m_Authority.Issue(host, false, certificate)) {
    m_StrSkip = "the test certificate cannot be made";
    return;
  }
  m_pServer = std::make_unique<HostedServer>(
      ServerHost::Node(), "azurite_server.mjs",
      std::vector<std::string>{certificate.certificateFile, certificate.keyFile,
                               std::string(kAccount) + ":" + kKey},
      std::chrono::seconds(60));
  if (!m_pServer->IsRunning()) {
    m_StrSkip = "azurite did not start: " + m_pServer->Failure();
    return;
  }
  // The script's first line of output has to be the port number; std::stoi throws on anything
  // else.
  m_nPort = std::stoi(m_pServer->FirstLine());
  m_pConnectTo = std::make_unique<ScopedEnvironment>(
      "QUELVAR_CONNECT_TO", host + ":443:127.0.0.1:" + std::to_string(m_nPort));
  m_pTrust = std::make_unique<ScopedEnvironment>("QUELVAR_CA_FILE", m_Authority.CertificateFile());
}

bool AzuriteServer::CreateContainer(const std::string& name) {
  CAzureEngine signer;
  if (!signer.SetParameters(kDomain, name, kAccount, kKey, 1)) return false;
  HttpConnection connection("azurite test");
  HttpFailure failure;
  if (!connection.Open(HttpServer{true, std::string(kAccount) + "." + kDomain, 443, "", ""},
                       failure))
    return false;
  const std::string target = signer.Container() + "?restype=container";
  auto request = connection.OpenRequest("PUT", "/" + target);
  const std::string date = CAzureEngine::FormatRequestDate(std::chrono::system_clock::now());
  // The signature covers the same target and date as the request; a difference between them would
  // make the server refuse it.
  if (!signer.SignRequest(
          signer.StringToSign("PUT", "", "", date, CAzureEngine::CanonicalizedResource(target)),
          date, *request))
    return false;
  request->AddHeader("Content-Length: 0");
  // 201 means newly created, so a container that already exists gives false.
  return request->Send({}, failure) && request->Status() == 201;
}

}  // namespace qv::test
