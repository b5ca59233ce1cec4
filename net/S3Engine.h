// The S3 protocol client of one bucket, addressed as a virtual host
// ("bucket.s3[.region].domain"): every request signed with Signature Version
// 4 (service "s3", unsigned payload), uploads always multipart, folders as
// zero-length markers whose keys end in "/", listings delimited by "/" and
// paged by marker, moves as a copy and a delete. Its trace labels begin with
// "s3::".
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/values/Hashing.h"
#include "net/HttpEngine.h"
#include "net/XmlReply.h"

namespace qv {

// The clock a request reads its time from, once per request, so that the
// time and the date of its signature can never fall on two sides of midnight.
using S3Clock = std::function<std::chrono::system_clock::time_point()>;

// One reply page of a listing and how far it has been read.
struct S3ListPage {
  std::string prefix;  // the listed folder's prefix as sent: no leading "/", one trailing "/"
  std::unique_ptr<CXmlReply> reader;
  size_t contents = 0;
  size_t prefixes = 0;
};

// A folder's pages, all read by FindFirst; each is freed once read past.
struct S3Listing final : InternetListing {
  std::vector<S3ListPage> pages;
  size_t page = 0;
};

class CS3Engine : public CHttpEngine {
 public:
  // Redirects followed in a row before a request gives up.
  static constexpr int kRedirectLimit = 5;
  // Keys asked for per listing page and deleted per Multi-Object Delete.
  static constexpr int kPageKeys = 1000;
  // The bytes of one upload part.
  static constexpr size_t kPartSize = 8388608;

  CS3Engine() = default;

  // The settings and the endpoint host; false for an empty bucket. An empty
  // domain is the public service's.
  bool SetParameters(const std::string& domain, const std::string& accessKeyId,
                     const std::string& secretKey, const std::string& bucket,
                     const std::string& region, int32_t securityMode, bool inheritAcl,
                     bool reducedRedundancy, bool serverSideEncryption);
  // (Re)connects to the endpoint host.
  bool Start();

  bool OpenInternetSession() override;
  bool GetFile(const std::string& remote, const std::string& local, InternetProgressFn progress,
               void* context) override;
  bool PutFile(const std::string& local, const std::string& remote, InternetProgressFn progress,
               void* context) override;
  // A copy on the service, then the removal of the source; a failed copy
  // removes nothing.
  bool MoveFile(const std::string& from, const std::string& to) override;
  // The key and every key under it, paged to the end.
  HRESULT RemoveFile(const std::string& path) override;
  bool RemoveDirectory(const std::string& path) override;
  bool CreateDir(const std::string& path) override;
  HRESULT FindFirst(const std::string& folder, FindData& found,
                    std::unique_ptr<InternetListing>& listing) override;
  HRESULT FindNext(InternetListing& listing, FindData& found) override;
  bool GetFileSize(const std::string& path, uint64_t& size) override;
  // A HEAD of the key: always a file.
  bool GetFileCharacteristicsByPath(const std::string& path, FindData& found) override;
  bool IsNotFoundFailure() override { return m_dwStatusCode == 404; }

  // Every header of the request and its Authorization. The path is the one
  // the request was opened with before encoding, possibly with a query.
  bool ApplyRequestHeaders(int32_t verb, const std::string& path, HttpRequest& request) override;
  // One signed request on the key (a path before encoding) with the query
  // (encoded), the body's bytes sent and the reply's read into the buffers.
  bool DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                 ISyncBuffer* reply) override;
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
  // The query of a listing page of the folder after the marker, and the
  // prefix it lists.
  void BuildListUrl(const std::string& folder, const std::string& marker, std::string& query,
                    std::string& prefix);
  // Base64 of the MD5 digest of the text's bytes.
  static std::string ContentMd5(std::string_view text);

  // "us-east-1" when no region is set.
  std::string SigningRegion() const;

  std::string m_strBucket;
  std::string m_strAccessKeyId;
  // Sent with the next Multi-Object Delete.
  std::string m_strContentMd5;
  std::string m_strHost;
  std::string m_strRegion;
  std::string m_strSecretKey;
  // The Code of the last error reply; emptied at every reply check.
  std::string m_strErrorCode;
  // The domain every endpoint of the bucket must lie in.
  std::string m_strDomain;
  bool m_bInheritAcl = false;
  bool m_bReducedRedundancy = false;
  bool m_bServerSideEncryption = false;
  // Sent and signed with the next PUT only.
  uint64_t m_nContentLength = 0;
  // Sent and signed with the next PUT only: the copy's source.
  std::string m_strCopySource;
  S3Clock m_clock = [] { return std::chrono::system_clock::now(); };

 private:
  // What one request sends and where its reply goes.
  struct Exchange {
    int32_t verb = kHttpGet;
    std::string key;    // before encoding
    std::string query;  // encoded, without "?"
    std::string_view body;
    bool hasBody = false;
    // Called before each attempt (a redirect repeats the request).
    std::function<void()> restart;
    HttpRequest::BodySink sink;                 // the body of a passing reply
    std::function<void(HttpRequest&)> prepare;  // before signing
  };
  // Sends the exchange, following the service's redirects; `reply` keeps the
  // request of the passing reply for its headers.
  bool Send(Exchange& exchange, std::unique_ptr<HttpRequest>* reply = nullptr);
  // The reply's status and, for a failure or redirect, its error document:
  // true when it passes; `redirect` when the request should go again.
  bool CheckS3Reply(HttpRequest& request, const std::string& errorBody, bool& redirect);
  // The keys under the prefix, every page.
  bool ListKeys(const std::string& prefix, std::vector<std::string>& keys);
  // The next entry of the listing: kFound, kNoMoreItems or kUnreadable.
  uint32_t ReadS3Entry(S3ListPage& page, FindData& found);
  uint32_t ReadS3Prefix(S3ListPage& page, FindData& found);
  // The entry's name below the page's prefix; false with `skip` for one that
  // is not listed.
  bool ReadS3Name(const XmlNode& element, std::string_view child, const S3ListPage& page,
                  FindData& found, bool& skip);
  bool ReadHead(const std::string& path, std::unique_ptr<HttpRequest>& reply);

  // The bucket's ACL document once read.
  std::optional<std::string> m_BucketAcl;
};

// HMAC-SHA-256 of the text's bytes under the key.
Sha256Digest HmacSha256Text(std::string_view text, std::string_view key);
// The text with "&", "<", ">", '"' and "'" as entities.
std::string XmlEscapedText(std::string_view text);

}  // namespace qv
