/*
 * Starts s3rver, by default with a signing front before it, and leads connections there through
 * two environment variables. The constructor goes step by step; a step that fails leaves its
 * reason in m_StrSkip and m_bStarted false, so a test asks Started() first. Tests and front then
 * meet in files of the scratch folder: fault rules in faults.json, logged requests in requests. At
 * the end members go in reverse order: the variables are put back, the front stops, then s3rver,
 * and the scratch folder goes last.
 */
#include "tests/support/S3TestServer.h"

#include <filesystem>
#include <fstream>

#include "framework/values/Hashing.h"
#include "net/JsonText.h"
#include "tests/support/Files.h"

namespace qv::test {
namespace {

// Asked once per test binary: a server starts for many cases.
bool HasBotocore() {
  // A false is kept too: when the host gives no answer the first time, later servers of the binary
  // skip as well.
  static const bool has = ServerHost::Python().Loads("botocore.auth");
  return has;
}

}  // namespace

S3TestServer::S3TestServer(TestCertificateAuthority* authority, bool front,
                           const std::string& storeKeyId)
    : m_pAuthority(authority) {
  // Settled before any skip, because CaFile() reads m_pAuthority even in a server that did not
  // start.
  if (!m_pAuthority) {
    m_pOwnAuthority = std::make_unique<TestCertificateAuthority>(m_Scratch.Path());
    m_pAuthority = m_pOwnAuthority.get();
  }
  if (!std::filesystem::exists(SupportFile("s3rver/node_modules/s3rver"))) {
    m_StrSkip = "s3rver is not installed (scripts/setup.sh installs it)";
    return;
  }
  if (!HasBotocore()) {
    m_StrSkip = "python3 with botocore is not installed";
    return;
  }
  // A wildcard covers one label: bucket.s3.amazonaws.com matches, a bucket name with a dot does
  // not. The IP entry serves clients that connect to the address itself.
  if (!m_pAuthority->Made() ||
      !m_pAuthority->Issue(
          std::vector<std::string>{"*.s3.amazonaws.com", "*.s3.eu-west-1.amazonaws.com",
                                   "*.s3.us-west-2.amazonaws.com",
                                   "*.s3.cn-north-1.amazonaws.com.cn", "IP:127.0.0.1"},
          false, m_Certificate)) {
    m_StrSkip = "the test certificate cannot be made";
    return;
  }
  std::filesystem::create_directories(DataFolder());
  std::vector<std::string> store{DataFolder()};
  // The three extra arguments make s3rver speak TLS itself; their order is key, certificate, key
  // ID.
  if (!front)
    store.insert(store.end(), {m_Certificate.keyFile, m_Certificate.certificateFile, storeKeyId});
  m_pStore = std::make_unique<HostedServer>(ServerHost::Node(), "s3rver_server.mjs", store);
  if (!m_pStore->IsRunning()) {
    m_StrSkip = "s3rver did not start: " + m_pStore->Failure();
    return;
  }
  if (!front) {
    m_nPort = std::stoi(m_pStore->FirstLine());
    m_StrRoute = ":443:127.0.0.1:" + m_pStore->FirstLine();
    m_pConnectTo = std::make_unique<ScopedEnvironment>("QUELVAR_CONNECT_TO", m_StrRoute);
    m_pCaFile = std::make_unique<ScopedEnvironment>("QUELVAR_CA_FILE", CaFile());
    m_bStarted = true;
    return;
  }
  const std::string secret = m_Scratch.Path() + "/secret";
  // The temporary stream closes at the end of its statement, so this file and the empty rule list
  // are complete before the front starts.
  std::ofstream(secret) << kSecretKey << "\n";
  std::ofstream(m_Scratch.Path() + "/faults.json") << "[]";
  m_pFront = std::make_unique<HostedServer>(
      ServerHost::Python(), "s3_front",
      std::vector<std::string>{"--upstream", m_pStore->FirstLine(), "--cert",
                               m_Certificate.certificateFile, "--key", m_Certificate.keyFile,
                               "--access", kAccessKeyId, "--secret-file", secret, "--log",
                               m_Scratch.Path() + "/requests", "--faults",
                               m_Scratch.Path() + "/faults.json"});
  if (!m_pFront->IsRunning()) {
    m_StrSkip = "the S3 front did not start: " + m_pFront->Failure();
    return;
  }
  // Port() gives the front's port from here on, while plain HTTP keeps s3rver's.
  m_nPort = std::stoi(m_pFront->FirstLine());
  // Every host: HTTPS goes to the front, plain HTTP to s3rver itself, and
  // no request leaves the machine.
  m_StrRoute =
      ":443:127.0.0.1:" + std::to_string(m_nPort) + ";:80:127.0.0.1:" + m_pStore->FirstLine();
  m_pConnectTo = std::make_unique<ScopedEnvironment>("QUELVAR_CONNECT_TO", m_StrRoute);
  m_pCaFile = std::make_unique<ScopedEnvironment>("QUELVAR_CA_FILE", CaFile());
  m_bStarted = true;
}

void S3TestServer::Route() {
  // Both variable holders are null until a start has succeeded.
  if (!m_bStarted) return;
  m_pConnectTo->Set(m_StrRoute);
  m_pCaFile->Set(CaFile());
}

void S3TestServer::PlaceObject(const std::string& bucket, const std::string& key,
                               std::string_view bytes) const {
  // Slashes in the key become folders: key "a/b" of bucket "c" gives data/c/a/b._S3rver_object and
  // its two companions.
  const std::string stem = DataFolder() + "/" + bucket + "/" + key;
  std::filesystem::create_directories(std::filesystem::path(stem).parent_path());
  MD5Digest digest;
  MD5(bytes.data(), bytes.size(), digest);
  WriteFile(stem + "._S3rver_object", bytes);
  WriteFile(stem + "._S3rver_object.md5", HexLower(digest));
  WriteFile(stem + "._S3rver_metadata.json", "{}");
}

std::vector<std::string> S3TestServer::Requests() const {
  std::vector<std::string> lines;
  // Without a log file, as when there is no front, the loop ends at once and the list is empty.
  std::ifstream log(m_Scratch.Path() + "/requests");
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

void S3TestServer::AddFault(const std::string& match, int status, const std::string& body,
                            const std::string& kind, int times,
                            const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string fields;
  // Headers a: 1 and b: 2 become "a":"1","b":"2"; the comma comes only before the second and later
  // ones.
  for (const auto& [name, value] : headers)
    fields +=
        (fields.empty() ? "\"" : ",\"") + JsonEscaped(name) + "\":\"" + JsonEscaped(value) + "\"";
  const std::string fault =
      "{\"match\":\"" + JsonEscaped(match) + "\",\"status\":" + std::to_string(status) +
      ",\"body\":\"" + JsonEscaped(body) + "\",\"kind\":\"" + kind +
      "\",\"times\":" + std::to_string(times) + ",\"headers\":{" + fields + "}}";
  // The rules the front has counted down stay as it left them.
  const std::string file = m_Scratch.Path() + "/faults.json";
  std::string rules = ReadFile(file);
  const size_t end = rules.rfind(']');
  if (end == std::string::npos) rules = "[]";
  // Cutting the closing bracket lets the new rule go last: "[]" becomes "[{new}]", and "[{old}]"
  // becomes "[{old},{new}]".
  rules.erase(rules.rfind(']'));
  rules += (rules.find('{') == std::string::npos ? "" : ",") + fault + "]";
  std::ofstream(file + ".new") << rules;
  // The rename swaps the whole file in one step, so a reader finds the old rules or the new ones,
  // not half a list.
  std::filesystem::rename(file + ".new", file);
}

void S3TestServer::ClearFaults() {
  const std::string file = m_Scratch.Path() + "/faults.json";
  std::ofstream(file + ".new") << "[]";
  std::filesystem::rename(file + ".new", file);
}

}  // namespace qv::test
