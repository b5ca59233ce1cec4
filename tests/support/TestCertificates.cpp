/*
 * Makes EC keys and X.509 certificates in memory with OpenSSL and writes both as PEM files. Signed
 * does the building for authorities, server certificates and self-signed ones alike: it fills a
 * certificate from a Contents and signs it with the issuer's key, or its own. The authority's
 * constructor must succeed before Issue can sign, as Issue uses the key and certificate kept
 * there. A failed step comes back as an empty pointer or false.
 */
#include "tests/support/TestCertificates.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <utility>

namespace qv::test {

void OpenSslFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
void OpenSslFree::operator()(X509* certificate) const { X509_free(certificate); }

namespace {

using Key = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using Certificate = std::unique_ptr<X509, OpenSslFree>;
using Extensions = std::vector<std::pair<int, std::string>>;

constexpr long kDaySeconds = 24 * 60 * 60;

// What a certificate says of its subject and how long it holds.
struct Contents {
  std::string commonName;
  // In the order they are added: an authority key identifier finds the
  // subject key identifier of a certificate that signs itself.
  Extensions extensions;
  // Puts the validity on one fixed day in the past; `days` is then not read.
  bool expired = false;
  long days = 1;
};

// Callers copy this shared list into their Contents before they add entries of their own.
const Extensions& AuthorityExtensions() {
  static const Extensions extensions = {
      {NID_subject_key_identifier, "hash"},
      {NID_authority_key_identifier, "keyid:always"},
      {NID_basic_constraints, "critical,CA:TRUE"},
  };
  return extensions;
}

Key NewKey() { return Key(EVP_EC_gen("prime256v1")); }

// A random serial of at most 63 bits stays positive and fits in eight bytes, and certificates of
// one issuer are unlikely to share one. BN_free takes null, so the single exit also serves a
// failed BN_new.
bool SetSerial(X509* certificate) {
  BIGNUM* serial = BN_new();
  const bool set = serial && BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
                   BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate));
  BN_free(serial);
  return set;
}

bool SetValidity(X509* certificate, const Contents& contents) {
  if (contents.expired)
    return ASN1_TIME_set_string(X509_getm_notBefore(certificate), "20200101000000Z") == 1 &&
           ASN1_TIME_set_string(X509_getm_notAfter(certificate), "20200102000000Z") == 1;
  // Both times are offsets in seconds from now: two days give 2 * 86400 = 172800.
  return X509_gmtime_adj(X509_getm_notBefore(certificate), 0) &&
         X509_gmtime_adj(X509_getm_notAfter(certificate), contents.days * kDaySeconds);
}

bool SetNames(X509* certificate, const std::string& commonName, X509* issuer) {
  const auto* name = reinterpret_cast<const unsigned char*>(commonName.c_str());
  // The subject is set before the issuer name is copied: for a certificate that signs itself both
  // are the same object, and the other order would copy an empty name.
  return X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_UTF8, name,
                                    -1, -1, 0) == 1 &&
         X509_set_issuer_name(certificate, X509_get_subject_name(issuer)) == 1;
}

// The certificate of the key, signed by the issuer, or by the key itself
// when there is none.
Certificate Signed(EVP_PKEY* key, const Contents& contents, X509* issuer, EVP_PKEY* issuerKey) {
  Certificate made(X509_new());
  X509* certificate = made.get();
  // With no issuer the certificate stands in for it, so the issuer name and the authority key
  // identifier are taken from the certificate itself.
  if (!issuer) issuer = certificate;
  if (!certificate || X509_set_version(certificate, X509_VERSION_3) != 1 ||
      !SetSerial(certificate) || !SetValidity(certificate, contents) ||
      !SetNames(certificate, contents.commonName, issuer) || X509_set_pubkey(certificate, key) != 1)
    return {};
  X509V3_CTX context;
  // The context is where "hash" finds the subject's public key and "keyid" the issuer's key
  // identifier, so the public key has to be set by now.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  for (const auto& [nid, value] : contents.extensions) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    const bool added = extension && X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so the extension is freed here whether or not it was added; null
    // is accepted.
    X509_EXTENSION_free(extension);
    if (!added) return {};
  }
  // Signing comes last because the signature covers the fields and extensions set above. X509_sign
  // returns the signature's size, so zero or less means failure.
  if (X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256()) <= 0) return {};
  return made;
}

// The mode counts only when the file is created; one that exists is emptied and keeps its
// permissions.
bool WritePem(const std::string& path, mode_t mode, const std::function<bool(FILE*)>& write) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (descriptor < 0) return false;
  FILE* file = fdopen(descriptor, "w");
  if (!file) {
    // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes it.
    close(descriptor);
    return false;
  }
  const bool written = write(file);
  // fclose stands first so that it runs even after a failed write, and its result tells whether
  // the buffered bytes reached the file.
  return fclose(file) == 0 && written;
}

bool WriteCertificate(const std::string& path, X509* certificate) {
  return WritePem(path, 0644, [&](FILE* file) { return PEM_write_X509(file, certificate) == 1; });
}

bool WriteKey(const std::string& path, EVP_PKEY* key) {
  // Without a cipher the key is written unencrypted, so no passphrase is needed to load it.
  return WritePem(path, 0600, [&](FILE* file) {
    return PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(std::string folder)
    : m_StrFolder(std::move(folder)), m_StrCertificate(m_StrFolder + "/ca.pem") {
  Key key = NewKey();
  if (!key) return;
  Contents contents{"Loopback Test CA", AuthorityExtensions(), false, 2};
  contents.extensions.emplace_back(NID_key_usage, "critical,keyCertSign,cRLSign");
  Certificate self = Signed(key.get(), contents, nullptr, nullptr);
  if (!self || !WriteCertificate(m_StrCertificate, self.get())) return;
  // The key, which Made() looks at, is kept only after the certificate file is written, so an
  // authority that counts as made has all three.
  m_pKey = std::move(key);
  m_pSelf = std::move(self);
}

bool TestCertificateAuthority::Issue(const std::string& name, bool expired,
                                     LoopbackHttpServer::Certificate& made) {
  return Issue(std::vector<std::string>{name}, expired, made);
}

bool TestCertificateAuthority::Issue(const std::vector<std::string>& names, bool expired,
                                     LoopbackHttpServer::Certificate& made) {
  if (!Made() || names.empty()) return false;
  const std::string& name = names.front();
  std::string alternative;
  for (const std::string& each : names)
    alternative +=
        (alternative.empty() ? "" : ",") + (each.starts_with("IP:") ? each : "DNS:" + each);
  const Contents contents{name.substr(name.find(':') + 1),
                          {{NID_subject_alt_name, alternative},
                           {NID_basic_constraints, "CA:FALSE"},
                           {NID_ext_key_usage, "serverAuth"},
                           {NID_subject_key_identifier, "hash"},
                           {NID_authority_key_identifier, "keyid"}},
                          expired,
                          2};
  const Key key = NewKey();
  if (!key) return false;
  const Certificate certificate = Signed(key.get(), contents, m_pSelf.get(), m_pKey.get());
  // The counter gives each certificate files of its own, server1.pem and server1-key.pem first. It
  // advances, and `made` is filled in, even when signing failed.
  const std::string stem = m_StrFolder + "/server" + std::to_string(++m_nIssued);
  made.certificateFile = stem + ".pem";
  made.keyFile = stem + "-key.pem";
  return certificate && WriteCertificate(made.certificateFile, certificate.get()) &&
         WriteKey(made.keyFile, key.get());
}

bool MakeSelfSigned(const std::string& commonName, const std::string& subjectAltName,
                    const LoopbackHttpServer::Certificate& files) {
  Contents contents{commonName, AuthorityExtensions()};
  contents.extensions.emplace_back(NID_subject_alt_name, subjectAltName);
  const Key key = NewKey();
  if (!key) return false;
  const Certificate certificate = Signed(key.get(), contents, nullptr, nullptr);
  return certificate && WriteCertificate(files.certificateFile, certificate.get()) &&
         WriteKey(files.keyFile, key.get());
}

}  // namespace qv::test
