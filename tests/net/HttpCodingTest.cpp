/*
 * Checks how the HTTP client handles text: percent-encoding and decoding, folder paths, the names
 * of statuses, and the split of an address into server and path. No server is started; each table
 * row or literal goes straight through the function under test and is compared with the exact
 * result expected.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/HttpEngine.h"
#include "tests/net/NetTestSupport.h"

namespace qv {
namespace {

TEST(HttpCoding, PathsAreEncodedSegmentBySegment) {
  test::PlainHttpClient client;
  struct Case {
    const char* path;
    bool query;
    const char* encoded;
  };
  // The flag says whether a "?" begins a query. If so, the rest stays as it is, even the blank in
  // "/q?a b"; if not, the "?" becomes %3F. Doubled slashes shrink to one.
  const Case cases[] = {
      {"a//b/", false, "a/b/"},
      {"/", false, "/"},
      {"", false, ""},
      {"docs/", false, "docs/"},
      {"/My Files/a+b.txt?x=1", true, "/My%20Files/a%2Bb.txt?x=1"},
      {"/q?a b", true, "/q?a b"},
      // An item's name may hold "?": it is encoded with the rest.
      {"/why?.txt", false, "/why%3F.txt"},
      {"/100%/#1", false, "/100%25/%231"},
      {"/\xC3\x84rger/\xF0\x9F\x98\x80", false, "/%C3%84rger/%F0%9F%98%80"},
  };
  for (const Case& c : cases) EXPECT_EQ(client.EncodeUrlPath(c.path, c.query), c.encoded) << c.path;
}

TEST(HttpCoding, TextsEncodeAsUtf8OrWesternBytes) {
  test::PlainHttpClient client;
  EXPECT_EQ(client.UrlEncode("\xC3\x84", true), "%C3%84");
  // With false the text becomes one Western byte per character, so the two UTF-8 bytes of this
  // letter turn into the single C4.
  EXPECT_EQ(client.UrlEncode("\xC3\x84", false), "%C4");
  EXPECT_EQ(client.UrlEncode("a b/c~", true), "a%20b%2Fc~");
  EXPECT_EQ(client.UrlEncode("", true), "");
}

TEST(HttpCoding, DecodingLeavesWhatIsNoEscape) {
  // A broken escape stays as text, and decoding goes on after it.
  EXPECT_EQ(CHttpEngine::UrlDecode("%zz%41", true), "%zzA");
  EXPECT_EQ(CHttpEngine::UrlDecode("a+b%2", true), "a+b%2");
  EXPECT_EQ(CHttpEngine::UrlDecode("%C3%84", true), "\xC3\x84");
  // A Western byte comes back as UTF-8, so the result has two bytes.
  EXPECT_EQ(CHttpEngine::UrlDecode("%C4", false), "\xC3\x84");
  EXPECT_EQ(CHttpEngine::UrlDecode("%e2%82%ac", true), "\xE2\x82\xAC");
}

TEST(HttpCoding, FolderPathsEndInOneSlash) {
  // Trimming drops leading slashes and reduces those at the end to one. An empty path becomes "/"
  // either way.
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"//a/b//", true, "a/b/"}, {"", false, "/"}, {"", true, "/"},
      {"a", false, "a/"},        {"/a/", false, "/a/"}, {"///", true, "/"},
  };
  for (const auto& [path, trim, folder] : cases) {
    std::string text = path;
    CHttpEngine::FolderPath(text, trim);
    EXPECT_EQ(text, folder) << path << " " << trim;
  }
}

TEST(HttpCoding, StatusNamesCoverTheFailingStatuses) {
  EXPECT_STREQ(HttpStatusName(404), "HTTP_STATUS_NOT_FOUND");
  EXPECT_STREQ(HttpStatusName(449), "HTTP_STATUS_RETRY_WITH");
  EXPECT_STREQ(HttpStatusName(505), "HTTP_STATUS_VERSION_NOT_SUP");
  // Null for a status without a name, so callers need a text of their own.
  EXPECT_EQ(HttpStatusName(418), nullptr);
}

TEST(HttpCoding, AddressesGiveTheirServerAndPath) {
  struct Case {
    const char* address;
    bool parsed;
    bool secure;
    const char* host;
    int port;
    const char* path;
  };
  // A missing port becomes 443 or 80 by scheme, the brackets of an IPv6 host are removed, and the
  // path stays encoded with its query.
  const Case cases[] = {
      {"http://127.0.0.1:8080/report?x=1", true, false, "127.0.0.1", 8080, "/report?x=1"},
      {"https://example.test/a%20b", true, true, "example.test", 443, "/a%20b"},
      {"http://[::1]/", true, false, "::1", 80, "/"},
      {"ftp://127.0.0.1/file", false, false, "", 0, ""},
      {"not an address", false, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    HttpServer server;
    std::string path;
    EXPECT_EQ(HttpServerOfAddress(c.address, server, path), c.parsed) << c.address;
    if (!c.parsed) continue;
    EXPECT_EQ(server.secure, c.secure) << c.address;
    EXPECT_EQ(server.host, c.host) << c.address;
    EXPECT_EQ(server.port, c.port) << c.address;
    EXPECT_EQ(path, c.path) << c.address;
  }
}

}  // namespace
}  // namespace qv
