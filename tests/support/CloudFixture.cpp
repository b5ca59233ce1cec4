/*
 * Runs one HTTPS server process that stands in for several cloud services and points the program
 * under test at it through three environment variables. The constructor does the setup in a fixed
 * order: a certificate for the test hosts, the server's arguments, the services file, the process,
 * and last the variables, one of which needs the port the process prints. After that, files in the
 * scratch folder link the fixture and the process: Control and Reset write the control file, and
 * Requests reads the record file, which ForgetRequests empties.
 */
#include "tests/support/CloudFixture.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "settings/documents/Json.h"
#include "tests/support/Files.h"
#include "tests/support/JsonFields.h"
#include "tests/support/Programs.h"

namespace qv::test {
namespace {

// The test hosts of each service by role, as its client and sign-in use them.
const std::map<std::string, std::map<std::string, std::string>> kServiceHosts = {
    {"onedrive",
     {{"api", "graph.test"}, {"token", "login.test"}, {"upload", "upload.test"},
      {"content", "download.test"}}},
    {"dropbox",
     {{"api", "api.dropbox.test"}, {"content", "content.dropbox.test"},
      {"token", "token.dropbox.test"}}},
    {"azure", {{"blob", "blob.test"}, {"account", "quelvar.blob.test"}}},
    {"box",
     {{"api", "api.box.test"}, {"content", "upload.box.test"}, {"download", "dl.box.test"},
      {"token", "account.box.test"}}},
    {"gdrive",
     {{"api", "www.gdrive.test"}, {"token", "oauth2.gdrive.test"}, {"download", "dl.gdrive.test"}}},
};

}  // namespace

// Each early return comes before any environment variable is changed and leaves Started() false,
// so a test can ask SkipReason and skip.
CloudFixture::CloudFixture() : hosts_(kServiceHosts) {
  if (!HasProgram(kPython) || !authority_.Made()) return;
  std::vector<std::string> names;
  // One certificate carries the hosts of all services, because a single process answers for them
  // on one port.
  for (const auto& [service, roles] : hosts_)
    for (const auto& [role, host] : roles) names.push_back(host);
  LoopbackHttpServer::Certificate certificate;
  if (!authority_.Issue(names, false, certificate)) return;

  std::vector<std::string> arguments = {
      kPython, std::string(QUELVAR_SOURCE_DIR) + "/tests/support/cloud_fixture/cloud_fixture.py",
      "--root", scratch_ / "empty", "--staging", scratch_ / "staging",
      "--record", scratch_ / "record", "--control", scratch_ / "control",
      "--cert", certificate.certificateFile, "--key", certificate.keyFile,
      "--access-token", kAccessToken, "--refresh-token", kRefreshToken,
      "--client-id", kClientId, "--client-secret", kClientSecret};
  std::string services = "{";
  for (const auto& [service, roles] : hosts_) {
    arguments.insert(arguments.end(), {"--service", service});
    std::string hostsText;
    for (const auto& [role, host] : roles) {
      arguments.insert(arguments.end(), {"--host", service + "." + role + "=" + host});
      hostsText += (hostsText.empty() ? "" : ",") + JsonQuoted(role) + ":" + JsonQuoted(host);
    }
    // The text starts as "{", so a size above 1 means an earlier service is already in it and a
    // comma is due. Hosts follow in map order: azure begins as
    // "azure":{"hosts":{"account":"quelvar.blob.test","blob":"blob.test"}.
    services += (services.size() > 1 ? "," : "") + JsonQuoted(service) + ":{\"hosts\":{" +
                hostsText + "},\"client_id\":" + JsonQuoted(kClientId) +
                ",\"client_secret\":" + JsonQuoted(kClientSecret) + "}";
  }
  services += "}";
  std::filesystem::create_directories(scratch_ / "empty");
  WriteFile(scratch_ / "record", "");
  process_ = std::make_unique<ServerProcess>(arguments);
  if (!process_->IsRunning()) return;

  // The process's first output line is its port, so the connect-to map can only be built once it
  // runs.
  const std::string port = process_->FirstLine();
  std::string connectTo;
  for (const std::string& name : names) connectTo += name + ":443:127.0.0.1:" + port + ";";
  // The binary may trust an authority of its own already; both are trusted.
  std::string trust = ReadFile(authority_.CertificateFile());
  // This has to be read before the variables are set below, because the same name then points at
  // trust.pem.
  if (const char* other = std::getenv("QUELVAR_CA_FILE"); other && *other) trust += ReadFile(other);
  WriteFile(scratch_ / "trust.pem", trust);
  servicesFile_ = scratch_ / "services.json";
  WriteFile(servicesFile_, services);
  // The values are kept beside the scoped objects so that Reset can set them again later.
  variables_ = {{"QUELVAR_CONNECT_TO", connectTo},
                {"QUELVAR_CA_FILE", scratch_ / "trust.pem"},
                {"QUELVAR_CLOUD_SERVICES", servicesFile_}};
  for (const auto& [name, value] : variables_)
    environment_.push_back(std::make_unique<ScopedEnvironment>(name, value));
}

// Popping from the back releases the variable set last first. This happens while the process and
// the scratch folder still exist, as members are destroyed only after this body.
CloudFixture::~CloudFixture() {
  // The variables go back in the order they were set.
  while (!environment_.empty()) environment_.pop_back();
}

std::string CloudFixture::SkipReason() const {
  if (!HasProgram(kPython)) return "python3 is not installed";
  return Started() ? std::string() : "the cloud fixture did not start";
}

// An unknown service or role gives an empty string: "azure" with "blob" gives "blob.test", while
// "azure" with "token" gives "".
std::string CloudFixture::Host(const std::string& service, const std::string& role) const {
  const auto roles = hosts_.find(service);
  if (roles == hosts_.end()) return {};
  const auto host = roles->second.find(role);
  return host == roles->second.end() ? std::string() : host->second;
}

void CloudFixture::ForgetRequests() { WriteFile(scratch_ / "record", ""); }

// Needs to run before a test's first request: it restores the variables, empties the record and
// then queues the reset through Control, so settings still pending stay ahead of it in the file.
void CloudFixture::Reset(const std::string& root) {
  // Another server of the binary may have pointed the same variables
  // elsewhere since, or put back what they held before this fixture.
  for (const auto& [name, value] : variables_) setenv(name.c_str(), value.c_str(), 1);
  ForgetRequests();
  Control("\"reset\": true, \"root\": " + JsonQuoted(root));
}

void CloudFixture::Control(const std::string& members) {
  // Written aside and renamed, so the fixture reads it whole or not at all;
  // settings not yet read are kept.
  std::string text = "{" + members + "}";
  // A pending object loses its last brace and gains the new members: {"a": 1} followed by "b": 2
  // becomes {"a": 1,"b": 2}. Pending text that is not a JSON object is replaced.
  if (const std::string pending = ReadFile(scratch_ / "control"); !pending.empty()) {
    if (const auto parsed = JsonParse(pending); parsed && parsed->type == JsonType::Object)
      text = pending.substr(0, pending.rfind('}')) + "," + members + "}";
  }
  WriteFile(scratch_ / "control.new", text);
  std::rename((scratch_ / "control.new").c_str(), (scratch_ / "control").c_str());
}

// Parses one JSON object per line. A last line without its newline may still be being written and
// is left out, and a line that is not an object is skipped.
std::vector<CloudFixture::Recorded> CloudFixture::Requests() const {
  std::vector<Recorded> requests;
  const std::string text = ReadFile(scratch_ / "record");
  size_t start = 0;
  for (size_t end = 0; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const auto line = JsonParse(std::string_view(text).substr(start, end - start));
    if (!line || line->type != JsonType::Object) continue;
    Recorded& request = requests.emplace_back();
    request.method = JsonTextOf(*line, "method");
    request.host = JsonTextOf(*line, "host");
    request.target = JsonTextOf(*line, "target");
    request.body = JsonTextOf(*line, "body");
    request.bodyFile = JsonTextOf(*line, "body_file");
    if (const JsonValue* size = JsonMember(*line, "size"); size && size->type == JsonType::Number)
      request.size = static_cast<uint64_t>(size->number);
    if (const JsonValue* headers = JsonMember(*line, "headers"))
      for (const auto& [name, value] : headers->members)
        if (value->type == JsonType::String) request.headers[name] = value->text;
  }
  return requests;
}

// The static is built at the first call and destroyed at program exit, which also puts the
// environment back.
CloudFixture& TheCloudFixture() {
  static CloudFixture fixture;
  return fixture;
}

}  // namespace qv::test
