/*
 * Brings up a store and a service process for a test and exchanges data with the service through
 * files in a scratch folder. The store starts first, because its port and CA file go on the
 * service's command line; connections are redirected last, once the service has given its port. A
 * step that fails leaves a skip reason and m_bStarted false. Messages and Bodies read the
 * service's log, while AddReply and ClearReplies replace its script of replies.
 */
#include "tests/support/TolbraneTestServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "net/JsonText.h"
#include "tests/support/Files.h"

namespace qv::test {
namespace {

// The "body" member of one log line, unescaped.
std::string BodyOf(const std::string& line) {
  const std::string label = "\"body\": \"";
  size_t at = line.find(label);
  if (at == std::string::npos) return {};
  std::string body;
  for (at += label.size(); at < line.size() && line[at] != '"'; ++at) {
    if (line[at] != '\\') {
      body += line[at];
      continue;
    }
    const char next = line[++at];
    if (next == 'u') {
      const unsigned code = std::stoul(line.substr(at + 1, 4), nullptr, 16);
      // Stops on the last digit; the loop's own step moves past it.
      at += 4;
      if (code < 0x80) {
        body += static_cast<char>(code);
      } else if (code < 0x800) {
        body += static_cast<char>(0xC0 | code >> 6);
        body += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        body += static_cast<char>(0xE0 | code >> 12);
        body += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        body += static_cast<char>(0x80 | (code & 0x3F));
      }
    } else {
      // An escaped quote or backslash stands for itself.
      body += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
  }
  return body;
}

}  // namespace

TolbraneTestServer::TolbraneTestServer(const std::string& storageId)
    : TolbraneTestServer(storageId, Names{}) {}

TolbraneTestServer::TolbraneTestServer(const std::string& storageId, const Names& names) {
  // s3rver takes the storage's key ID besides its own, with its own secret,
  // the one the service signs with.
  m_pStore = std::make_unique<S3TestServer>(&m_Authority, false, names.accessKeyId);
  if (!m_pStore->Started()) {
    m_StrSkip = m_pStore->SkipReason();
    return;
  }
  if (!m_Authority.Issue(std::vector<std::string>{names.serviceHost}, false, m_Certificate)) {
    m_StrSkip = "the service's certificate cannot be made";
    return;
  }
  const std::string account = m_Scratch.Path() + "/account";
  // Login and password take a line each. The temporary stream closes at the end of the statement,
  // so the file is complete before the service starts.
  std::ofstream(account) << kLogin << "\n" << kPassword << "\n";
  std::ofstream(m_Scratch.Path() + "/script.json") << "[]";
  m_pService = std::make_unique<HostedServer>(
      ServerHost::Python(), "tolbrane_service",
      std::vector<std::string>{
          "--cert",       m_Certificate.certificateFile,
          "--key",        m_Certificate.keyFile,
          "--store-port", std::to_string(m_pStore->Port()),
          "--ca",         m_pStore->CaFile(),
          "--bucket",     names.bucket,
          "--storage-id", storageId,
          "--account",    account,
          "--log",        m_Scratch.Path() + "/messages",
          "--script",     m_Scratch.Path() + "/script.json"});
  if (!m_pService->IsRunning()) {
    m_StrSkip = "the test service did not start: " + m_pService->Failure();
    return;
  }
  // Read before the variable is replaced below, so that the route already in place is carried over
  // behind the service's entry.
  const char* storeRoute = std::getenv("QUELVAR_CONNECT_TO");
  // curl takes the first entry that matches: the service host first.
  m_pConnectTo = std::make_unique<ScopedEnvironment>(
      "QUELVAR_CONNECT_TO", names.serviceHost + ":443:127.0.0.1:" +
                                m_pService->FirstLine() + ";" + (storeRoute ? storeRoute : ""));
  m_bStarted = true;
}

std::vector<std::string> TolbraneTestServer::Messages() const {
  std::vector<std::string> lines;
  std::ifstream log(m_Scratch.Path() + "/messages");
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

std::string TolbraneTestServer::Faults() const {
  return ReadFile(m_Scratch.Path() + "/messages.errors");
}

std::vector<std::string> TolbraneTestServer::Bodies(const std::string& name) const {
  std::vector<std::string> bodies;
  for (const std::string& line : Messages())
    if (line.starts_with("{\"name\": \"" + name + "\"")) bodies.push_back(BodyOf(line));
  return bodies;
}

void TolbraneTestServer::AddReply(const std::string& message, const std::string& body,
                                  bool noLength) {
  const std::string file = m_Scratch.Path() + "/script.json";
  std::string script = ReadFile(file);
  // Cutting at the last bracket reopens the array: "[]" becomes "[" and takes the first reply
  // without a comma, while "[{...}]" becomes "[{...}" and needs one. A text with no closing
  // bracket is dropped and a new array begun.
  const size_t end = script.rfind(']');
  script.erase(end == std::string::npos ? 0 : end);
  if (script.empty()) script = "[";
  script += std::string(script.find('{') == std::string::npos ? "" : ",") + "{\"message\":\"" +
            JsonEscaped(message) + "\",\"body\":\"" + JsonEscaped(body) +
            "\",\"no_length\":" + (noLength ? "true" : "false") + "}]";
  // The script is written beside the old one and renamed over it, so a reader finds either the old
  // text or the new, not a half-written one.
  std::ofstream(file + ".new") << script;
  std::filesystem::rename(file + ".new", file);
}

void TolbraneTestServer::ClearReplies() {
  const std::string file = m_Scratch.Path() + "/script.json";
  std::ofstream(file + ".new") << "[]";
  std::filesystem::rename(file + ".new", file);
}

}  // namespace qv::test
