/*
 * Starts the scripted storage server inside the Python host process and builds storage backends
 * that connect to it. The server's constructor turns the options into command-line flags and takes
 * the port from the first line the server prints; the traffic comes back through a record file of
 * hex lines, which Record decodes and Received searches. MakeCorvanelBackend packs a location into
 * an attribute map and adds it as the first leg of a backend's path. The conformance functions
 * join both halves: server first, then a backend on its port.
 */
#include "tests/support/CorvanelTestServer.h"

#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/TestCertificates.h"

namespace qv::test {
namespace {

// Takes two digits at a time, so "4142" gives "AB" and a single digit left at the end is dropped.
// std::stoi throws on a pair that does not start with a hex digit.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace

// The port stays 0, and Started() false, unless the server runs and prints its port. Without
// Python nothing is created beyond the scratch folder, and server_ stays null.
CorvanelTestServer::CorvanelTestServer(const CorvanelServerOptions& o) {
  root_ = o.root.empty() ? scratch_ / "root" : o.root;
  if (!HasProgram(kPython)) return;
  std::filesystem::create_directories(root_);
  std::vector<std::string> arguments = {
      "--root",     Root(),
      "--record",   scratch_ / "record",
      "--tls",      o.tls,
      "--verdict",  std::to_string(o.verdict),
      "--version",  std::to_string(o.version),
      "--items",    std::to_string(o.itemsPerReply),
      "--buffer",   std::to_string(o.bufferSize),
      "--password", o.password};
  auto add = [&](bool on, const char* flag) {
    if (on) arguments.push_back(flag);
  };
  // An empty value leaves out the flag as well, so the server sees no option at all rather than an
  // empty one.
  auto addValue = [&](const char* flag, const std::string& value) {
    if (value.empty()) return;
    arguments.push_back(flag);
    arguments.push_back(value);
  };
  if (o.verdictMessage) addValue("--verdict-message", *o.verdictMessage);
  if (o.user) addValue("--user", *o.user);
  // These are optional numbers, not plain ones, so that a kind of 0 can still be passed: it
  // becomes the text "0", which is not empty.
  if (o.wrongSequenceOn) addValue("--wrong-sequence", std::to_string(*o.wrongSequenceOn));
  if (o.badChecksumOn) addValue("--bad-checksum", std::to_string(*o.badChecksumOn));
  add(o.together, "--together");
  add(o.splitGreeting, "--split-greeting");
  add(o.closeMidTransfer, "--close-mid-transfer");
  add(o.unknownMarker, "--unknown-marker");
  add(o.listError, "--list-error");
  add(o.denyFolders, "--deny-folders");
  addValue("--refuse-folder", o.refuseFolder);
  add(o.oddNames, "--odd-names");
  add(o.silent, "--silent");
  add(!o.record, "--no-record");
  add(o.dispatcherSilent, "--dispatcher-silent");
  addValue("--dispatcher", o.dispatcher);
  addValue("--dispatcher-decoy", o.dispatcherDecoy);
  addValue("--dispatcher-id", o.dispatcherId);
  addValue("--dispatcher-password", o.dispatcherPassword);
  addValue("--cert", o.certificate);
  addValue("--key", o.key);
  addValue("--hostile", o.hostile);
  addValue("--stall-once", o.stallOnceMarker);
  WriteFile(scratch_ / "record", "");
  server_ = std::make_unique<HostedServer>(ServerHost::Python(), "corvanel_test_server", arguments);
  if (server_->IsRunning()) port_ = std::stoi(server_->FirstLine());
}

// Python is checked first because server_ is null without it, and the second message reads the
// failure from server_.
std::string CorvanelTestServer::SkipReason() const {
  if (!HasProgram(kPython)) return "python3 is not installed";
  return Started() ? std::string() : "the test server did not start: " + server_->Failure();
}

// Each line is a direction character, a separator and the bytes in hex: "> 4142" becomes '>' with
// "AB". Two characters alone give an entry with no bytes, and a last line without its newline is
// not read.
std::vector<CorvanelTestServer::Recorded> CorvanelTestServer::Record() const {
  std::vector<Recorded> record;
  const std::string text = ReadFile(scratch_ / "record");
  size_t start = 0;
  for (size_t end = 0; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line.size() >= 2) record.push_back({line[0], FromHex(line.substr(2))});
  }
  return record;
}

// Adds the user and system clock ticks and divides by the ticks per second: 250 and 50 ticks at
// 100 per second give 3.0. Returns 0 when the server is not running or the text cannot be split.
double CorvanelTestServer::CpuSeconds() const {
  if (!server_ || !server_->IsRunning()) return 0;
  // Fields 14 and 15 of /proc/<pid>/stat, after the command in parentheses.
  const std::string stat = ReadFile("/proc/" + std::to_string(server_->HostPid()) + "/stat");
  // The command name may itself hold spaces and parentheses, so counting starts after the last
  // ')'. Skipping that and the space lands on field 3, where the index begins.
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index == 14) user = std::stoull(field);
    if (index == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Leaves out only what the server sent, so dispatcher datagrams count too. Each entry is searched
// alone: a text split over two entries is not found.
bool CorvanelTestServer::Received(const std::string& text) const {
  for (const Recorded& entry : Record())
    if (entry.direction != '>' && entry.bytes.find(text) != std::string::npos) return true;
  return false;
}

bool MakeCorvanelCertificate(const std::string& folder, const std::string& name,
                             const std::string& subjectAltName) {
  return MakeSelfSigned(name, subjectAltName,
                        {folder + "/" + name + ".pem", folder + "/" + name + "-key.pem"});
}

// Each of the last three parts is drawn from 1 to 254, which keeps 0 and 255 out and leaves about
// 16 million addresses, so a clash between parallel tests is unlikely.
std::string RandomLoopbackAddress() {
  std::random_device seed;
  std::uniform_int_distribution<int> octet(1, 254);
  return "127." + std::to_string(octet(seed)) + "." + std::to_string(octet(seed)) + "." +
         std::to_string(octet(seed));
}

}  // namespace qv::test

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "storage/backend/BackendFactory.h"

namespace qv::test {

// Any failed step returns an empty pointer, which callers must check before use. The settings are
// written even when empty or 0.
ComPtr<ISyncPhysicalSystem> MakeCorvanelBackend(const CorvanelLocation& location,
                                                const std::string& leg) {
  ISyncAttributeMap* created = nullptr;
  if (Failed(CreateAttributeMap(&created))) return {};
  // The factory hands the map out with no reference yet.
  const ComPtr<ISyncAttributeMap> members(created);
  auto number = [&](const char* name, uint64_t value) {
    ComPtr<ISyncAttribute> attribute;
    MakeNumberAttribute(CID(name), value, attribute);
    members->SetElement(CID(name), attribute.Get());
  };
  auto text = [&](const char* name, const std::string& value) {
    ComPtr<ISyncAttribute> attribute;
    MakeStringAttribute(CID(name), value.c_str(), attribute);
    members->SetElement(CID(name), attribute.Get());
  };
  number("LocationMethod", location.locationMethod);
  text("HostName", location.hostName);
  number("PortNumber", location.port);
  number("SecurityMode", location.securityMode);
  text("LoginName", location.loginName);
  text("Password", location.password);
  text("MSName", location.dispatcherName);
  text("MSPassword", location.dispatcherPassword);
  ISyncPhysicalSystem* backend = nullptr;
  if (Failed(CreatePhysicalSystemByExplicitType(18, &backend))) return {};
  // Adopt takes over the reference that the factory already counted, whereas the map above gets
  // its first one from the ComPtr constructor.
  auto system = ComPtr<ISyncPhysicalSystem>::Adopt(backend);
  // A server of the tests that stops answering fails the operation in a minute.
  ComPtr<ISyncAttribute> idle;
  MakeNumberAttribute(CID("CorvanelReceiveIdleSeconds"), 60, idle);
  QueryAs<ISyncAttributeMap>(system)->SetElement(CID("CorvanelReceiveIdleSeconds"), idle.Get());
  // The device leg with the connection, then the folder, as a location gives them.
  if (Failed(system->AddLegToPathDefinition("cv:/", members.Get())) ||
      Failed(system->AddLegToPathDefinition(leg.c_str(), nullptr)))
    return {};
  return system;
}

// Overwrites the caller's root, user and password, because the backend below must sign in with the
// same ones. The other options stay, apart from an item count of 0.
CorvanelConformance StartCorvanelConformance(const std::string& folder,
                                             CorvanelServerOptions options) {
  options.root = folder;
  options.user = "conformance";
  options.password = "suite-password";
  // A server pages its listings: one reply of a big folder would not fit
  // the client's buffer.
  if (options.itemsPerReply == 0) options.itemsPerReply = 500;
  CorvanelConformance started{std::make_shared<CorvanelTestServer>(options), {}};
  // The server object is handed back even when it did not start, so that the caller can still ask
  // it for the SkipReason.
  if (!started.server->Started()) return started;
  CorvanelLocation location;
  location.port = static_cast<uint64_t>(started.server->Port());
  location.loginName = *options.user;
  location.password = options.password;
  started.backend = MakeCorvanelBackend(location);
  return started;
}

// The static keeps the server alive after the return, since the backend holds only its address.
// The new server is started before the assignment lets go of the previous one, so a backend from
// an earlier call then loses its server.
ComPtr<ISyncPhysicalSystem> CorvanelConformanceBackend(const std::string& folder) {
  static std::shared_ptr<CorvanelTestServer> server;
  CorvanelConformance started = StartCorvanelConformance(folder);
  server = started.server;
  return started.backend;
}

}  // namespace qv::test
