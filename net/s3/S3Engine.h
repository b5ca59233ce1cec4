// The S3 protocol client of one bucket, addressed as a virtual host
// ("bucket.s3[.region].domain"): every request signed with Signature Version
// 4 (service "s3", unsigned payload), uploads always multipart, folders as
// zero-length markers whose keys end in "/", listings delimited by "/" and
// paged by marker, moves as a copy and a delete. Its trace labels begin with
// "s3::". Only the worker that opened its session calls it, one call at a
// time (the object store base says so).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/values/Hashing.h"
#include "net/ObjectStoreEngine.h"

namespace qv {

// The clock a request reads its time from, once per request, so that the
// time and the date of its signature can never fall on two sides of midnight.
using S3Clock = std::function<std::chrono::system_clock::time_point()>;

// The headers of one request alone that its signature covers: a part's
// "content-length", a copy's "x-amz-copy-source", a Multi-Object Delete's
// "content-md5" (lower-case names).
using S3Headers = std::vector<std::pair<std::string, std::string>>;

class CS3Engine : public CObjectStoreEngine {
 public:
  // The bytes of one upload part.
  static constexpr size_t kPartSize = 8388608;

  CS3Engine();

  // The settings and the endpoint host; false for an empty bucket. An empty
  // domain is the public service's.
  bool SetParameters(const std::string& domain, const std::string& accessKeyId,
                     const std::string& secretKey, const std::string& bucket,
                     const std::string& region, int32_t securityMode, bool inheritAcl,
                     bool reducedRedundancy, bool serverSideEncryption);
  // (Re)connects to the endpoint host.
  bool Start();

  bool OpenInternetSession() override;
  bool PutFile(const std::string& local, const std::string& remote, InternetProgressFn progress,
               void* context) override;
  // A copy on the service, then the removal of the source; a failed copy
  // removes nothing.
  bool MoveFile(const std::string& from, const std::string& to) override;
  // The key and every key under it, paged to the end.
  HRESULT RemoveFile(const std::string& path) override;
  bool RemoveDirectory(const std::string& path) override;
  bool CreateDir(const std::string& path) override;
  // The status check, then the service's error document.
  bool CheckServerReply(HttpRequest& request) override;

  // Every header of the request and its Authorization. The path is the one
  // the request was opened with before encoding, possibly with a query.
  bool ApplyRequestHeaders(int32_t verb, const std::string& path, HttpRequest& request) override;
  // The same with the request's own headers signed and sent beside.
  virtual bool SignRequest(int32_t verb, const std::string& path, const S3Headers& own,
                           HttpRequest& request);
  bool CopyObject(const std::string& from, const std::string& to);
  // Creates the bucket; one the account owns already counts as made.
  bool CreateBucket(const std::string& name);
  // The string to sign of the canonical request and the Authorization header;
  // the date of the signature is that of the request time.
  virtual bool BuildAuthorizationHeader(const std::string& canonicalRequest,
                                        const std::string& requestTime, HttpRequest& request,
                                        const std::string& signedHeaders);
  // 64 lower-case hexadecimal digits, keyed for the date of the request time
  // that the string to sign holds; none when no signature can be made.
  virtual std::optional<std::string> CalculateSignature(const std::string& stringToSign);
  // The clock's time in UTC as "%Y%m%d" or "%Y%m%dT%H%M%SZ"; false when empty.
  bool FormatAmzDates(std::string& out, bool dateOnly);

  // The service's naming rules; the first one broken is the error text.
  bool ValidateBucketName(const std::string& name);
  // With ACL inheritance, the bucket's ACL (read once) put on the new key.
  bool ApplyBucketAcl(const std::string& key);
  // Deletes the keys of the Delete document; any key the reply lists as an
  // error fails it.
  bool DeleteObjects(const std::string& document);
  // The Delete document of the keys (leading "/" removed, fully escaped).
  static std::string DeleteDocument(const std::vector<std::string>& keys);
  static bool IsListTruncated(CXmlReply& reader);
  std::string BuildListUrl(const std::string& folder, const std::string& marker,
                           std::string& prefix) override;
  // Base64 of the MD5 digest of the text's bytes.
  static std::string ContentMd5(std::string_view text);

  // "us-east-1" when no region is set.
  std::string SigningRegion() const;

  // The bucket in lower case, and the endpoint host, a redirect's once taken.
  const std::string& Bucket() const { return m_strBucket; }
  const std::string& Host() const { return m_strHost; }
  // The region requests are signed for; a permanent redirect empties it.
  const std::string& Region() const { return m_strRegion; }
  void SetClock(S3Clock clock) { m_clock = std::move(clock); }

 protected:
  std::string SentPath(const Call& call) override;
  bool Sign(const Call& call, HttpRequest& request) override;
  // A 301 or 307 to another endpoint of this bucket in the location's domain.
  bool FollowRedirect() override;
  std::string ObjectPath(const std::string& remote) const override { return remote; }
  std::string ListingPath() const override { return {}; }
  std::string KeysQuery(const std::string& prefix, const std::string& marker) override;
  PageEnd NextPage(CXmlReply& page, const std::string& marker, std::string& next) override;
  bool ReadModified(const std::string& text, uint64_t& fileTime) const override;
  const std::string& AccessKeyId() const { return m_strAccessKeyId; }
  std::chrono::system_clock::time_point Now() const { return m_clock(); }

 private:
  // The result document a passing reply's body must be; else false with
  // "what: Code: … Message: …" of the error it holds.
  bool ReadResult(const std::string& body, std::string_view document, std::string_view what);

  std::string m_strBucket;
  std::string m_strHost;
  std::string m_strRegion;
  bool m_bInheritAcl = false;
  S3Clock m_clock = [] { return std::chrono::system_clock::now(); };
  std::string m_strAccessKeyId;
  std::string m_strSecretKey;
  // The domain every endpoint of the bucket must lie in.
  std::string m_strDomain;
  bool m_bReducedRedundancy = false;
  bool m_bServerSideEncryption = false;
  // The bucket's ACL document once read.
  std::optional<std::string> m_BucketAcl;
};

// HMAC-SHA-256 of the text's bytes under the key.
Sha256Digest HmacSha256Text(std::string_view text, std::string_view key);
// The text with "&", "<", ">", '"' and "'" as entities.
std::string XmlEscapedText(std::string_view text);

}  // namespace qv
