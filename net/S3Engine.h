// The S3 protocol client of one bucket. This much of it signs every request
// with Signature Version 4 (service "s3", unsigned payload) and fixes the
// optional headers a request carries.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/values/Hashing.h"
#include "net/HttpEngine.h"

namespace qv {

// The clock a request reads its time from, once per request, so that the
// time and the date of its signature can never fall on two sides of midnight.
using S3Clock = std::function<std::chrono::system_clock::time_point()>;

class CS3Engine : public CHttpEngine {
 public:
  CS3Engine() = default;

  // Every header of the request and its Authorization. The path is the one
  // the request was opened with before encoding, possibly with a query.
  bool ApplyRequestHeaders(int32_t verb, const std::string& path, HttpRequest& request) override;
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

  // "us-east-1" when no region is set.
  std::string SigningRegion() const;

  std::string m_strAccessKeyId;
  std::string m_strSecretKey;
  std::string m_strRegion;
  // Sent with the next Multi-Object Delete.
  std::string m_strContentMd5;
  // Sent and signed with the next PUT only.
  uint64_t m_nContentLength = 0;
  bool m_bReducedRedundancy = false;
  bool m_bServerSideEncryption = false;
  S3Clock m_clock = [] { return std::chrono::system_clock::now(); };
};

// The digest as lower-case hexadecimal digits.
std::string HexLower(const Sha256Digest& digest);
// HMAC-SHA-256 of the text's bytes under the key.
Sha256Digest HmacSha256Text(std::string_view text, std::string_view key);

}  // namespace qv
