#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/Programs.h"

namespace qv::test {
namespace {

// openssl talks of every step; a test shows its output only when it fails.
int RunQuietly(std::vector<std::string> arguments) {
  std::string output;
  const int status = RunProgramWithInput(std::move(arguments), {}, output);
  if (status != 0) ADD_FAILURE() << output;
  return status;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(std::string folder)
    : m_StrFolder(std::move(folder)),
      m_StrCertificate(m_StrFolder + "/ca.pem"),
      m_StrKey(m_StrFolder + "/ca-key.pem") {
  m_bMade = HasProgram("openssl") &&
            RunQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                        "/CN=Loopback Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-keyout", m_StrKey,
                        "-out", m_StrCertificate}) == 0;
}

bool TestCertificateAuthority::Issue(const std::string& name, bool expired,
                                     LoopbackHttpServer::Certificate& made) {
  return Issue(std::vector<std::string>{name}, expired, made);
}

bool TestCertificateAuthority::Issue(const std::vector<std::string>& names, bool expired,
                                     LoopbackHttpServer::Certificate& made) {
  if (!m_bMade || names.empty()) return false;
  const std::string& name = names.front();
  const std::string stem = m_StrFolder + "/server" + std::to_string(++m_nIssued);
  made.certificateFile = stem + ".pem";
  made.keyFile = stem + "-key.pem";
  const std::string request = stem + ".csr";
  std::string alternative;
  for (const std::string& each : names)
    alternative += (alternative.empty() ? "" : ",") + (each.starts_with("IP:") ? each : "DNS:" + each);
  if (RunQuietly({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-subj", "/CN=" + name.substr(name.find(':') + 1), "-keyout",
                  made.keyFile, "-out", request}) != 0)
    return false;
  // "openssl ca" is the one way this openssl sets dates in the past.
  const std::string database = stem + ".index";
  std::ofstream(database).flush();
  const std::string config = stem + ".cnf";
  std::ofstream(config) << "[ca]\ndefault_ca=test\n[test]\ndatabase=" << database
                        << "\nnew_certs_dir=" << m_StrFolder << "\nserial=" << stem
                        << ".serial\ndefault_md=sha256\npolicy=any\nunique_subject=no\n"
                        << "copy_extensions=none\n[any]\ncommonName=supplied\n[server]\n"
                        << "subjectAltName=" << alternative << "\nbasicConstraints=CA:FALSE\n"
                        << "extendedKeyUsage=serverAuth\n";
  std::ofstream(stem + ".serial") << "0" << m_nIssued << "\n";
  std::vector<std::string> sign = {"openssl", "ca", "-batch", "-notext", "-config", config,
                                   "-extensions", "server", "-cert", m_StrCertificate,
                                   "-keyfile", m_StrKey, "-in", request, "-out",
                                   made.certificateFile};
  if (expired) {
    sign.insert(sign.end(), {"-startdate", "20200101000000Z", "-enddate", "20200102000000Z"});
  } else {
    sign.insert(sign.end(), {"-days", "2"});
  }
  return RunQuietly(sign) == 0;
}

}  // namespace qv::test
