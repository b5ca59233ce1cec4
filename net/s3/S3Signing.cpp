/*
 * Signs S3 requests with AWS Signature Version 4. SignRequest gathers the headers and the query
 * into a canonical request, adding each header to the HTTP request on the way;
 * BuildAuthorizationHeader hashes that text into a string to sign, and CalculateSignature turns it
 * into the signature with a key derived from the secret key. One request time, read from the clock
 * at the start, serves the header, the scope and the key, so the three agree even across midnight.
 */
#include <time.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "net/s3/S3Engine.h"
#include "platform/Text.h"

namespace qv {

namespace {

constexpr const char* kAlgorithm = "AWS4-HMAC-SHA256";
constexpr const char* kUnsignedPayload = "UNSIGNED-PAYLOAD";

// The request time in the second line of a string to sign.
std::string_view RequestTimeOf(std::string_view stringToSign) {
  // The result is a view into the argument and lives no longer than it. With fewer than two line
  // breaks it is empty, which CalculateSignature refuses.
  const size_t start = stringToSign.find('\n');
  if (start == std::string_view::npos) return {};
  const size_t end = stringToSign.find('\n', start + 1);
  if (end == std::string_view::npos) return {};
  return stringToSign.substr(start + 1, end - start - 1);
}

}  // namespace

// The text comes first and the key second; both are string views, so swapped arguments would
// compile and give a wrong digest.
Sha256Digest HmacSha256Text(std::string_view text, std::string_view key) {
  Sha256Digest digest{};
  HmacSha256(key.data(), key.size(), text.data(), text.size(), digest);
  return digest;
}

// The scope and the derived key both take the region from here, as the signature holds only if
// they name the same one.
std::string CS3Engine::SigningRegion() const {
  return m_strRegion.empty() ? "us-east-1" : m_strRegion;
}

bool CS3Engine::FormatAmzDates(std::string& out, bool dateOnly) {
  out.clear();
  const time_t now = std::chrono::system_clock::to_time_t(m_clock());
  std::tm parts{};
  // The time is UTC, as the "Z" at its end says. The long form has 16 characters and the date
  // alone 8, so the first 8 of the long form are the date.
  if (!gmtime_r(&now, &parts)) return false;
  char text[32] = "";
  const size_t length =
      strftime(text, sizeof text, dateOnly ? "%Y%m%d" : "%Y%m%dT%H%M%SZ", &parts);
  out.assign(text, length);
  return !out.empty();
}

bool CS3Engine::ApplyRequestHeaders(int32_t verb, const std::string& path,
                                    HttpRequest& request) {
  return SignRequest(verb, path, {}, request);
}

bool CS3Engine::SignRequest(int32_t verb, const std::string& path, const S3Headers& own,
                            HttpRequest& request) {
  const char* verbText = HttpVerbText(verb);
  std::string requestTime;
  if (!verbText || !m_pConnection || !FormatAmzDates(requestTime, false)) return false;

  // Lower-case names: they sort as the spelled ones do and go out as written.
  std::map<std::string, std::string> headers{{"host", m_pConnection->Server().host},
                                             {"x-amz-date", requestTime},
                                             {"x-amz-content-sha256", kUnsignedPayload}};

  // The last "?" starts the query, so a "?" inside a key survives as long as a query mark follows
  // the key.
  const size_t mark = path.rfind('?');
  const std::string_view pathPart =
      mark == std::string::npos ? std::string_view(path) : std::string_view(path).substr(0, mark);
  const std::string_view query =
      mark == std::string::npos ? std::string_view() : std::string_view(path).substr(mark + 1);

  std::string canonicalUri = EncodeUrlPath(pathPart);
  if (!canonicalUri.starts_with('/')) canonicalUri.insert(0, "/");

  // Each parameter decoded and encoded again as the server does, byte for
  // byte, so that a name outside ASCII signs as the UTF-8 the server reads.
  std::vector<std::pair<std::string, std::string>> parameters;
  size_t start = 0;
  // An empty query still makes one round, whose empty piece is skipped, as are the pieces around a
  // doubled or trailing "&". A parameter without "=" gets an empty value: "uploads" signs as
  // "uploads=".
  while (start <= query.size()) {
    const size_t end = std::min(query.find('&', start), query.size());
    const std::string piece = UrlDecode(query.substr(start, end - start), true);
    start = end + 1;
    if (piece.empty()) continue;
    const size_t equals = piece.find('=');
    parameters.emplace_back(
        UrlEncode(std::string_view(piece).substr(0, equals), true),
        equals == std::string::npos ? std::string()
                                    : UrlEncode(std::string_view(piece).substr(equals + 1), true));
  }
  // Signature Version 4 orders parameters by their encoded names, then by value, so the sort must
  // follow the encoding.
  std::sort(parameters.begin(), parameters.end());
  std::string canonicalQuery;
  for (const auto& [name, value] : parameters) {
    if (!canonicalQuery.empty()) canonicalQuery += '&';
    canonicalQuery += name + "=" + value;
  }

  // The caller's headers replace the defaults of the same name. Their names must be lower case, or
  // the map would hold a second entry beside the default.
  for (const auto& [name, value] : own) headers[name] = value;
  // A copy takes its type from its source. The type is that of the whole
  // path, its query included: a part's is the unknown extension's (the
  // object's own type was given when its upload began).
  if (verb == kHttpPut && !path.ends_with("?acl") && !headers.contains("x-amz-copy-source")) {
    std::string type;
    GetMimeType(path, type);
    if (!type.empty()) headers["content-type"] = type;
  }
  // Storage class and encryption are set where a multipart upload begins; the requests for its
  // parts do not carry them.
  if (verb == kHttpPost && path.ends_with("?uploads")) {
    if (m_bReducedRedundancy) headers["x-amz-storage-class"] = "REDUCED_REDUNDANCY";
    if (m_bServerSideEncryption) headers["x-amz-server-side-encryption"] = "AES256";
  }

  bool added = true;
  std::string signedHeaders;
  std::string canonicalHeaders;
  // The map yields the names in sorted order, which the signed list and the canonical lines both
  // need. Each line is signed exactly as it is sent.
  for (const auto& [name, value] : headers) {
    if (!signedHeaders.empty()) signedHeaders += ';';
    signedHeaders += name;
    const std::string line = name + ":" + value;
    // AddHeader stands first so that the remaining headers are still added after one has failed.
    added = request.AddHeader(line) && added;
    canonicalHeaders += line + "\n";
  }

  // Each canonical header line ends in its own line break, so the further "\n" makes the blank
  // line the format requires. The body is declared unsigned, so its content need not be read
  // before sending.
  const std::string canonicalRequest = std::string(verbText) + "\n" + canonicalUri + "\n" +
                                       canonicalQuery + "\n" + canonicalHeaders + "\n" +
                                       signedHeaders + "\n" + kUnsignedPayload;
  return BuildAuthorizationHeader(canonicalRequest, requestTime, request, signedHeaders) && added;
}

bool CS3Engine::BuildAuthorizationHeader(const std::string& canonicalRequest,
                                         const std::string& requestTime, HttpRequest& request,
                                         const std::string& signedHeaders) {
  Sha256Digest hashed{};
  Sha256(canonicalRequest.data(), canonicalRequest.size(), hashed);
  const std::string dateStamp = requestTime.substr(0, 8);
  const std::string scope = dateStamp + "/" + SigningRegion() + "/s3/aws4_request";
  const std::string stringToSign =
      Concatenated(kAlgorithm, "\n", requestTime, "\n", scope, "\n", HexLower(hashed));
  const std::optional<std::string> signature = CalculateSignature(stringToSign);
  if (!signature) return false;
  return request.AddHeader(
      Concatenated("Authorization: ", kAlgorithm, " Credential=", m_strAccessKeyId, "/", scope,
                   ",SignedHeaders=", signedHeaders, ",Signature=", *signature));
}

std::optional<std::string> CS3Engine::CalculateSignature(const std::string& stringToSign) {
  const std::string_view requestTime = RequestTimeOf(stringToSign);
  // The key is bound to the day, so a string to sign without at least the 8 digits of its date
  // cannot be signed.
  if (requestTime.size() < 8) return std::nullopt;
  const std::string secret = "AWS4" + m_strSecretKey;
  const Sha256Digest date = HmacSha256Text(requestTime.substr(0, 8), secret);
  // The next key is the raw 32 bytes of a digest, not its hex text. The size is passed along
  // because a digest may contain zero bytes, and the digests are named variables so that the views
  // stay valid.
  const auto asKey = [](const Sha256Digest& digest) {
    return std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size());
  };
  const Sha256Digest region = HmacSha256Text(SigningRegion(), asKey(date));
  const Sha256Digest service = HmacSha256Text("s3", asKey(region));
  const Sha256Digest signing = HmacSha256Text("aws4_request", asKey(service));
  return HexLower(HmacSha256Text(stringToSign, asKey(signing)));
}

}  // namespace qv
