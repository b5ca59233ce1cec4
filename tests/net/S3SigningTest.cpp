// Request signing of the S3 client, checked against the provider's published
// example and against botocore signing the same requests at a frozen clock.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "net/s3/S3Engine.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/ServerHost.h"

namespace qv {
namespace {

constexpr const char* kAccess = "AKIAIOSFODNN7EXAMPLE";
constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
constexpr const char* kHost = "examplebucket.s3.amazonaws.com";

std::chrono::system_clock::time_point Utc(int year, int month, int day, int hour, int minute,
                                          int second, int millisecond = 0) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return std::chrono::system_clock::from_time_t(timegm(&parts)) +
         std::chrono::milliseconds(millisecond);
}

// The client with no storage operations, keeping what it signed.
class SigningClient final : public test::WithoutStorageOperations<CS3Engine> {
 public:
  explicit SigningClient(const std::string& region = "", bool flags = false) {
    SetParameters("", kAccess, kSecret, "examplebucket", region, 1, false, flags, flags);
    SetClock([] { return Utc(2013, 5, 24, 0, 0, 0); });
  }

  bool BuildAuthorizationHeader(const std::string& canonicalRequest,
                                const std::string& requestTime, HttpRequest& request,
                                const std::string& signedHeaders) override {
    canonical = canonicalRequest;
    return CS3Engine::BuildAuthorizationHeader(canonicalRequest, requestTime, request,
                                               signedHeaders);
  }
  std::optional<std::string> CalculateSignature(const std::string& text) override {
    stringToSign = text;
    return CS3Engine::CalculateSignature(text);
  }

  // Opening a connection only prepares it: nothing is sent by these tests.
  std::unique_ptr<HttpRequest> Signed(int32_t verb, const std::string& path,
                                      const S3Headers& own = {}) {
    if (!m_pConnection && !Connect(HttpServer{true, kHost, 443, "", ""})) return nullptr;
    auto request = OpenRequest(verb, EncodeUrlPath(path, true));
    if (!request || !SignRequest(verb, path, own, *request)) return nullptr;
    return request;
  }

  std::string canonical;
  std::string stringToSign;
};

// The request's header lines by lower-case name.
std::map<std::string, std::string> HeadersOf(const HttpRequest& request) {
  std::map<std::string, std::string> headers;
  for (const std::string& line : request.RequestHeaders()) {
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    headers[name] = line.substr(colon + 1);
  }
  return headers;
}

std::string JsonText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

struct BotocoreSigning {
  std::string canonical;
  std::string stringToSign;
  std::string signature;
};

// botocore's signing of the request with the headers it carries; none when
// python3 or botocore is missing.
std::optional<BotocoreSigning> SignWithBotocore(const std::string& verb, const std::string& path,
                                                std::map<std::string, std::string> headers,
                                                const std::string& region) {
  headers.erase("authorization");
  std::string ask = "{\"method\":" + JsonText(verb) + ",\"host\":" + JsonText(kHost) +
                    ",\"path\":" + JsonText(path) + ",\"access\":" + JsonText(kAccess) +
                    ",\"secret\":" + JsonText(kSecret) + ",\"region\":" + JsonText(region) +
                    ",\"time\":" + JsonText(headers["x-amz-date"]) + ",\"headers\":{";
  const char* separator = "";
  for (const auto& [name, value] : headers) {
    ask += separator + JsonText(name) + ":" + JsonText(value);
    separator = ",";
  }
  ask += "}}";
  const auto answer = test::ServerHost::Python().Answer("s3_signature_oracle", ask);
  if (!answer) return std::nullopt;
  const std::string& output = *answer;
  std::vector<std::string> fields;
  for (size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos;
       start = end + 1)
    fields.push_back(output.substr(start, end - start));
  if (fields.size() != 3) return std::nullopt;
  return BotocoreSigning{fields[0], fields[1], fields[2]};
}

bool HasBotocore() { return test::ServerHost::Python().Loads("botocore.auth"); }

TEST(S3Signing, SignatureOfThePublishedExampleMatches) {
  SigningClient client;
  const std::string stringToSign =
      "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
      "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972";
  EXPECT_EQ(client.CalculateSignature(stringToSign),
            "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
}

struct SigningCase {
  const char* name;
  int32_t verb;
  const char* path;
  const char* region;
  uint64_t contentLength;
  const char* contentMd5;
  bool flags;  // reduced redundancy and server-side encryption
  const char* signedHeaders;
  const char* canonicalQuery;  // null: not checked beyond botocore
};

void PrintTo(const SigningCase& sample, std::ostream* out) { *out << sample.name; }

class S3SigningTable : public testing::TestWithParam<SigningCase> {};

TEST_P(S3SigningTable, CanonicalRequestStringToSignAndSignatureEqualBotocores) {
  if (!HasBotocore()) GTEST_SKIP() << "python3 with botocore is not installed";
  const SigningCase& sample = GetParam();
  SigningClient client(sample.region, sample.flags);
  S3Headers own;
  if (sample.contentLength != 0)
    own.emplace_back("content-length", std::to_string(sample.contentLength));
  if (*sample.contentMd5) own.emplace_back("content-md5", sample.contentMd5);
  const auto request = client.Signed(sample.verb, sample.path, own);
  ASSERT_TRUE(request);

  const auto headers = HeadersOf(*request);
  EXPECT_EQ(headers.at("x-amz-content-sha256"), "UNSIGNED-PAYLOAD");
  EXPECT_EQ(headers.at("x-amz-date"), "20130524T000000Z");
  EXPECT_NE(client.canonical.find(std::string("\n") + sample.signedHeaders +
                                  "\nUNSIGNED-PAYLOAD"),
            std::string::npos)
      << client.canonical;
  if (sample.canonicalQuery) {
    const size_t line = client.canonical.find('\n', client.canonical.find('\n') + 1);
    EXPECT_EQ(client.canonical.substr(line + 1, client.canonical.find('\n', line + 1) - line - 1),
              sample.canonicalQuery);
  }
  const std::string region = *sample.region ? sample.region : "us-east-1";
  EXPECT_EQ(headers.at("authorization"),
            " AWS4-HMAC-SHA256 Credential=" + std::string(kAccess) + "/20130524/" + region +
                "/s3/aws4_request,SignedHeaders=" + sample.signedHeaders +
                ",Signature=" + client.CalculateSignature(client.stringToSign).value_or("none"));

  const auto botocore =
      SignWithBotocore(HttpVerbText(sample.verb), sample.path, headers, region);
  ASSERT_TRUE(botocore) << "botocore did not sign";
  EXPECT_EQ(client.canonical, botocore->canonical);
  EXPECT_EQ(client.stringToSign, botocore->stringToSign);
  EXPECT_EQ(client.CalculateSignature(client.stringToSign), botocore->signature);
}

constexpr const char* kPlain = "host;x-amz-content-sha256;x-amz-date";

INSTANTIATE_TEST_SUITE_P(
    Requests, S3SigningTable,
    testing::Values(
        SigningCase{"Listing", kHttpGet, "/?max-keys=1000&delimiter=/&prefix=a%20b/", "", 0, "",
                    false, kPlain, "delimiter=%2F&max-keys=1000&prefix=a%20b%2F"},
        SigningCase{"ListingOfANameOutsideAscii", kHttpGet,
                    "/?delimiter=/&prefix=%C3%A9t%C3%A9%20%F0%9F%98%80/", "", 0, "", false,
                    kPlain, "delimiter=%2F&prefix=%C3%A9t%C3%A9%20%F0%9F%98%80%2F"},
        SigningCase{"Part", kHttpPut, "/photos/a.jpg?partNumber=1&uploadId=VXBsb2FkIElE", "",
                    5242880, "", false,
                    "content-length;content-type;host;x-amz-content-sha256;x-amz-date",
                    "partNumber=1&uploadId=VXBsb2FkIElE"},
        SigningCase{"MultiObjectDelete", kHttpPost, "/?delete", "", 0,
                    "1B2M2Y8AsgTpgAmY7PhCfg==", false,
                    "content-md5;host;x-amz-content-sha256;x-amz-date", "delete="},
        SigningCase{"InitiationWithBothFlags", kHttpPost, "/photos/a.jpg?uploads", "", 0, "",
                    true,
                    "host;x-amz-content-sha256;x-amz-date;x-amz-server-side-encryption;"
                    "x-amz-storage-class",
                    "uploads="},
        SigningCase{"AclWrite", kHttpPut, "/photos/a.jpg?acl", "", 0, "", false, kPlain, "acl="},
        SigningCase{"HeadOfAKeyWithABlankAndFourByteUtf8", kHttpHead,
                    "/my folder/\xF0\x9F\x98\x80 smile.txt", "", 0, "", false, kPlain, ""},
        SigningCase{"EuWest1", kHttpGet, "/notes/readme.txt", "eu-west-1", 0, "", false, kPlain,
                    ""},
        SigningCase{"EmptyRegion", kHttpDelete, "/notes/readme.txt", "", 0, "", false, kPlain,
                    ""}),
    [](const testing::TestParamInfo<SigningCase>& sample) { return std::string(sample.param.name); });

TEST(S3Signing, ContentLengthGoesWithItsOwnPutOnly) {
  SigningClient client;
  const auto first =
      client.Signed(kHttpPut, "/a.txt?partNumber=1&uploadId=x", {{"content-length", "7"}});
  const auto second = client.Signed(kHttpPut, "/a.txt?partNumber=2&uploadId=x");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(HeadersOf(*first).at("content-length"), "7");
  EXPECT_EQ(HeadersOf(*second).count("content-length"), 0u);
}

TEST(S3Signing, APutIsTypedByItsWholePathAPartAsAnUnknownExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/photos/a.jpg", "image/jpeg"},
      {"/photos/a.jpg?partNumber=1&uploadId=VXBsb2FkIElE", "binary/octet-stream"},
      {"/notes/readme", "binary/octet-stream"},
  };
  for (const auto& c : cases) {
    SigningClient client;
    const auto request = client.Signed(kHttpPut, c.path);
    ASSERT_TRUE(request) << c.path;
    EXPECT_EQ(HeadersOf(*request).at("content-type"), c.type) << c.path;
  }
}

TEST(S3Signing, ARequestCrossingMidnightSignsOneDate) {
  SigningClient client;
  // Each read of the clock moves it on past midnight.
  std::vector<std::chrono::system_clock::time_point> times{Utc(2013, 12, 31, 23, 59, 59, 999),
                                                           Utc(2014, 1, 1, 0, 0, 0, 1),
                                                           Utc(2014, 1, 1, 0, 0, 1)};
  size_t reads = 0;
  client.SetClock([&] { return times[std::min(reads++, times.size() - 1)]; });
  const auto request = client.Signed(kHttpGet, "/notes/readme.txt");
  ASSERT_TRUE(request);
  const auto headers = HeadersOf(*request);
  EXPECT_EQ(headers.at("x-amz-date"), "20131231T235959Z");
  EXPECT_NE(headers.at("authorization").find("Credential=AKIAIOSFODNN7EXAMPLE/20131231/"),
            std::string::npos);
  EXPECT_NE(client.stringToSign.find("\n20131231/us-east-1/s3/aws4_request\n"),
            std::string::npos);

  // The signature is the one of that single time, keyed for its date.
  SigningClient frozen;
  frozen.SetClock([&] { return times[0]; });
  const auto again = frozen.Signed(kHttpGet, "/notes/readme.txt");
  ASSERT_TRUE(again);
  EXPECT_EQ(HeadersOf(*again).at("authorization"), headers.at("authorization"));
}

}  // namespace
}  // namespace qv
