// The Azure Blob client: what it signs and sends, checked against the cloud
// fixture's blob service (which rebuilds every signature), and what it makes
// of peers that answer wrongly, scripted on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/values/Encoding.h"
#include "net/azure/AzureEngine.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/CloudFixture.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestCertificates.h"

namespace qv {
namespace {

using test::CloudFixture;
using test::HasProgram;
using test::HttpAnswer;
using test::LoopbackHttpServer;
using test::ReadFile;
using test::WriteFile;

constexpr const char* kAccount = "quelvar";
// The fixture's key of the account.
constexpr const char* kKey = "dGhlIGZpeHR1cmUncyBzaGFyZWQga2V5IG9mIHF1ZWx2YXIh";

// Walks a listing to its end and turns kInternetNoMoreFiles into S_OK, so any other value left in
// result is a real failure. An empty folder comes back from FindFirst as S_OK without a listing,
// which gives no entries and nothing to close. When FindNext fails later, the entries read so far
// are still returned, so callers check result first.
std::vector<FindData> ListAll(CAzureEngine& client, const std::string& folder, HRESULT& result) {
  std::vector<FindData> entries;
  FindData found;
  std::unique_ptr<InternetListing> listing;
  result = client.FindFirst(folder, found, listing);
  if (result != S_OK || !listing) return entries;
  entries.push_back(found);
  while ((result = client.FindNext(*listing, found)) == S_OK) entries.push_back(found);
  if (result == kInternetNoMoreFiles) result = S_OK;
  client.FindClose(listing);
  return entries;
}

// A slash is put after each folder, so the expected lists tell a folder from a file of the same
// name.
std::vector<std::string> Names(const std::vector<FindData>& entries) {
  std::vector<std::string> names;
  for (const FindData& entry : entries)
    names.push_back(entry.cFileName +
                    (entry.dwFileAttributes & kFileAttributeDirectory ? "/" : ""));
  return names;
}

// The path keeps its percent-encoding, while each query parameter is decoded and goes on a line of
// its own as name:value, sorted by name. So marker=2%21YQ%3D%3D becomes marker:2!YQ==, and
// restype, first in the target, ends up last. The empty parameter between two ampersands leaves no
// line.
TEST(AzureSigning, CanonicalizedResourcesKeepThePathAndSortTheDecodedQuery) {
  const struct {
    const char* target;
    const char* resource;
  } rows[] = {
      {"photos", "photos"},
      {"photos/a%20b.txt", "photos/a%20b.txt"},
      {"photos?restype=container&comp=list&prefix=a%2F",
       "photos\ncomp:list\nprefix:a/\nrestype:container"},
      {"photos?restype=container&comp=list&delimiter=%2F&maxresults=1000&marker=2%21YQ%3D%3D",
       "photos\ncomp:list\ndelimiter:/\nmarker:2!YQ==\nmaxresults:1000\nrestype:container"},
      {"photos/r%C3%A9sum%C3%A9?comp=block&&blockid=cXVlbHZhcjAwMDAw",
       "photos/r%C3%A9sum%C3%A9\nblockid:cXVlbHZhcjAwMDAw\ncomp:block"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(CAzureEngine::CanonicalizedResource(row.target), row.resource) << row.target;
}

// The Blob service demands that all block ids of one blob have the same length, so 0 and 99999
// must both give 16 characters. The list document names the blocks in the order they were passed,
// and that order makes up the blob.
TEST(AzureSigning, BlockIdsHaveOneLengthAndTheListKeepsTheirOrder) {
  EXPECT_EQ(CAzureEngine::BlockId(0), "cXVlbHZhcjAwMDAw");
  EXPECT_EQ(CAzureEngine::BlockId(99999), "cXVlbHZhcjk5OTk5");
  for (uint64_t number : {0u, 1u, 9u, 10u, 12345u, 99999u})
    EXPECT_EQ(CAzureEngine::BlockId(number).size(), 16u) << number;
  EXPECT_EQ(CAzureEngine::BlockListDocument({CAzureEngine::BlockId(0), CAzureEngine::BlockId(1)}),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><BlockList>"
            "<Latest>cXVlbHZhcjAwMDAw</Latest><Latest>cXVlbHZhcjAwMDAx</Latest></BlockList>");
}

TEST(AzureSigning, TheDateIsEnglishWhateverTheLocaleAndTheStringToSignHasItsTwelveLines) {
  test::ScopedEnvironment locale("LC_ALL", "de_DE.UTF-8");
  // Mon, 03 May 2010 08:05:09 GMT
  const auto time = std::chrono::system_clock::from_time_t(1272873909);
  EXPECT_EQ(CAzureEngine::FormatRequestDate(time), "Mon, 03 May 2010 08:05:09 GMT");

  CAzureEngine client;
  // The container is stored in lower case, while the account keeps its capitals and appears as
  // DevAccount in the strings below.
  ASSERT_TRUE(client.SetParameters("blob.test", "Photos", "DevAccount", kKey, 1));
  EXPECT_EQ(client.Container(), "photos");
  // The verb and eleven header values fill twelve lines, nearly all empty here. Then come the x-ms
  // headers and last the resource behind a slash and the account.
  EXPECT_EQ(client.StringToSign("GET", "", "", "Mon, 03 May 2010 08:05:09 GMT", "photos/a.txt"),
            "GET\n\n\n\n\n\n\n\n\n\n\n\nx-ms-date:Mon, 03 May 2010 08:05:09 GMT\n"
            "x-ms-version:2009-09-19\n/DevAccount/photos/a.txt");
  // The length passed as 0 lands on the fourth line, and the extra header is placed before
  // x-ms-date, as the x-ms headers have to be in sorted order.
  EXPECT_EQ(client.StringToSign("PUT", "0", "x-ms-blob-type:BlockBlob", "D", "photos/a/"),
            "PUT\n\n\n0\n\n\n\n\n\n\n\n\nx-ms-blob-type:BlockBlob\nx-ms-date:D\n"
            "x-ms-version:2009-09-19\n/DevAccount/photos/a/");
  // An empty container name is refused when the parameters are set, before anything could be sent.
  EXPECT_FALSE(client.SetParameters("blob.test", "", "DevAccount", kKey, 1));
}

TEST(AzureSigning, ListingsOfTheRootSendNoPrefixAndOfAFolderItsEncodedPrefix) {
  CAzureEngine client;
  std::string prefix;
  // The root has an empty prefix, and the parameter is then left out altogether instead of being
  // sent without a value.
  EXPECT_EQ(client.BuildListUrl("/", "", prefix),
            "restype=container&comp=list&delimiter=%2F&maxresults=1000");
  EXPECT_EQ(prefix, "");
  // The folder loses its leading slash and gains a closing one, so /a/b gives a/b/. In the URL its
  // slashes become %2F, while the prefix handed back stays unencoded. The marker is encoded as
  // well: 2!Yg== becomes 2%21Yg%3D%3D.
  EXPECT_EQ(client.BuildListUrl("/a/b", "2!Yg==", prefix),
            "restype=container&comp=list&delimiter=%2F&maxresults=1000&prefix=a%2Fb%2F"
            "&marker=2%21Yg%3D%3D");
  EXPECT_EQ(prefix, "a/b/");
}

// A client of the fixture's account on a container of its own.
class AzureClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // A machine without the programs skips the test; a fixture that fails to start although they
    // are there is an error.
    if (!HasProgram(test::kPython) || !HasProgram("openssl")) GTEST_SKIP() << cloud.SkipReason();
    ASSERT_TRUE(cloud.Started()) << cloud.SkipReason();
    // The fixture is shared between tests, so each one points it at an empty folder of its own.
    cloud.Reset(served.Path());
    ASSERT_TRUE(client.SetParameters(cloud.Host("azure", "blob"), "Box", kAccount, kKey, 1));
    ASSERT_TRUE(client.Start()) << client.GetLastErrorText();
    ASSERT_TRUE(client.CreateContainer("Box")) << client.GetLastErrorText();
    // Drops the request that created the container, so the tests count only what they send
    // themselves.
    cloud.ForgetRequests();
  }

  // The requests of the method whose target holds the text.
  std::vector<CloudFixture::Recorded> Sent(const std::string& method,
                                           const std::string& text = "") {
    std::vector<CloudFixture::Recorded> found;
    for (const auto& request : cloud.Requests())
      if (request.method == method && request.target.find(text) != std::string::npos)
        found.push_back(request);
    return found;
  }

  bool Put(const std::string& remote, const std::string& contents) {
    // Each upload overwrites the same local file, so a test that needs earlier contents has to
    // keep them itself.
    WriteFile(local / "upload", contents);
    return client.PutFile(local / "upload", remote, nullptr, nullptr);
  }

  std::string Get(const std::string& remote) {
    // A failed download gives a text that none of the uploaded contents equals, so it cannot pass
    // for an empty file.
    if (!client.GetFile(remote, local / "download", nullptr, nullptr)) return "(failed)";
    return ReadFile(local / "download");
  }

  CloudFixture& cloud = test::TheCloudFixture();
  test::ScratchFolder served;
  test::ScratchFolder local;
  CAzureEngine client;
};

TEST_F(AzureClient, FilesGoAsBlocksOfFourMebibytesAndTheirListCommitsThemWhole) {
  constexpr size_t kMiB = 1048576;
  const struct {
    size_t size;
    std::vector<size_t> blocks;
  } rows[] = {{0, {}},
              {4 * kMiB, {4 * kMiB}},
              {4 * kMiB + 1, {4 * kMiB, 1}},
              {8 * kMiB, {4 * kMiB, 4 * kMiB}}};
  for (const auto& row : rows) {
    cloud.ForgetRequests();
    std::string contents(row.size, 'x');
    // A letter is stamped every 4093 bytes. That is no divisor of the block size, so the stamps
    // shift from block to block: the first lies at offset 0 in the first block and at 4093 * 1025
    // - 4194304 = 1021 in the second. Swapped or repeated blocks would therefore change the
    // contents read back.
    for (size_t i = 0; i < contents.size(); i += 4093)
      contents[i] = static_cast<char>('a' + i % 26);
    const std::string remote = "/sizes/file " + std::to_string(row.size);
    ASSERT_TRUE(Put(remote, contents)) << row.size << ": " << client.GetLastErrorText();
    // The closing ampersand matters: without it the search would also find the comp=blocklist
    // request.
    const auto blocks = Sent("PUT", "comp=block&");
    // A size that is an exact multiple of 4 MiB must not end in an empty block, while one byte
    // more takes a second block of size 1.
    ASSERT_EQ(blocks.size(), row.blocks.size()) << row.size;
    std::vector<std::string> ids;
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].size, row.blocks[i]) << row.size << " block " << i;
      ids.push_back(CAzureEngine::BlockId(i));
      // The id travels in the query, so it is looked for in its encoded form.
      EXPECT_NE(blocks[i].target.find("blockid=" + ::UrlEncode(ids.back())), std::string::npos);
    }
    const auto lists = Sent("PUT", "comp=blocklist");
    // An empty file has no blocks to commit. It goes as one request that creates the blob with a
    // length of 0.
    if (row.size == 0) {
      EXPECT_TRUE(lists.empty());
      // The name is "file 0": %20 is the space and the last 0 belongs to the size.
      const auto empty = Sent("PUT", "/box/sizes/file%200");
      ASSERT_EQ(empty.size(), 1u);
      EXPECT_EQ(empty[0].headers.at("x-ms-blob-type"), "BlockBlob");
      EXPECT_EQ(empty[0].headers.at("content-length"), "0");
    } else {
      ASSERT_EQ(lists.size(), 1u) << row.size;
      EXPECT_EQ(lists[0].body, CAzureEngine::BlockListDocument(ids));
    }
    EXPECT_EQ(Get(remote), contents) << row.size;
    // Starts at a wrong value, so that the empty file's size of 0 must really be written.
    uint64_t size = 1;
    ASSERT_TRUE(client.GetFileSize(remote, size));
    EXPECT_EQ(size, row.size);
  }
}

TEST_F(AzureClient, ListingsShowFilesBeforeFoldersAndHideTheStateFolder) {
  // Each name is also the contents of its file, so /a/b/c.txt is 10 bytes long, the size expected
  // further down.
  for (const char* name :
       {"/b.txt", "/a/b/c.txt", "/_QUELVAR/metadata.xml", "/a copy_QUELVAR.txt", "/z.txt"})
    ASSERT_TRUE(Put(name, name)) << name;
  for (const char* folder : {"/a", "/a/b", "/empty", "/_QUELVAR"})
    ASSERT_TRUE(client.CreateDir(folder)) << folder;
  ASSERT_TRUE(client.CreateDir("/empty")) << "a placeholder is written again";

  // Pages of two spread the six names of the root over three requests, so the client has to carry
  // the marker from page to page.
  cloud.Control("\"page_size\": 2");
  HRESULT result = E_FAIL;
  const auto root = ListAll(client, "/", result);
  ASSERT_EQ(result, S_OK) << client.GetLastErrorText();
  // Files before folders within each page of two: the first page holds
  // only hidden names, the second "a/" and "b.txt", the third "empty/" and
  // "z.txt".
  EXPECT_EQ(Names(root), (std::vector<std::string>{"b.txt", "a/", "z.txt", "empty/"}));
  // Holds for the requests of the later pages too, not just the first.
  for (const auto& request : Sent("GET", "comp=list"))
    EXPECT_EQ(request.target.find("prefix="), std::string::npos) << request.target;

  cloud.ForgetRequests();
  const auto inner = ListAll(client, "/a/b", result);
  ASSERT_EQ(result, S_OK);
  ASSERT_EQ(Names(inner), std::vector<std::string>{"c.txt"});
  EXPECT_EQ(inner[0].nFileSizeLow, 10u);
  EXPECT_NE(inner[0].ftLastWriteTime, 0u);
  ASSERT_FALSE(Sent("GET", "comp=list").empty());
  EXPECT_NE(Sent("GET", "comp=list")[0].target.find("&prefix=a%2Fb%2F"), std::string::npos);

  // The placeholder that CreateDir wrote for the folder itself does not show up among its
  // contents, so /empty below lists nothing and still succeeds.
  EXPECT_EQ(Names(ListAll(client, "/a", result)), std::vector<std::string>{"b/"});
  EXPECT_TRUE(ListAll(client, "/empty", result).empty());
  EXPECT_EQ(result, S_OK);
}

TEST_F(AzureClient, AMissingBlobIsNotFoundAndItsRemovalSendsNoDelete) {
  FindData found;
  // The lookup is a HEAD request, whose reply carries no body by the rules of HTTP. So the text
  // here names an empty response, while the failed GET further down can quote the service's own
  // code.
  EXPECT_FALSE(client.GetFileCharacteristicsByPath("/missing.txt", found));
  EXPECT_EQ(client.GetLastErrorText(), "azure::CheckServerReply::EmptyResponse");
  EXPECT_TRUE(client.IsNotFoundFailure());
  // A blob that is already gone counts as removed, and the lookup alone settles it.
  EXPECT_EQ(client.RemoveFile("/missing.txt"), S_OK);
  EXPECT_TRUE(Sent("DELETE").empty());

  ASSERT_TRUE(Put("/there.txt", "here"));
  ASSERT_TRUE(client.GetFileCharacteristicsByPath("/there.txt", found));
  EXPECT_EQ(found.cFileName, "there.txt");
  EXPECT_EQ(found.nFileSizeLow, 4u);
  EXPECT_EQ(found.dwFileAttributes, 0x80u);
  EXPECT_EQ(Get("/missing.txt"), "(failed)");
  EXPECT_EQ(client.GetLastErrorText().rfind("Code: BlobNotFound Message: ", 0), 0u);
  EXPECT_EQ(ReadFile(local / "download"), "") << "nothing of an error reply is kept";
}

TEST_F(AzureClient, EveryRequestSignedWithALengthOfZeroSendsThatLength) {
  ASSERT_TRUE(Put("/a/one.txt", "one"));
  ASSERT_TRUE(client.CopyBlob("/a/one.txt", "/a/two.txt"));
  FindData found;
  ASSERT_TRUE(client.GetFileCharacteristicsByPath("/a/two.txt", found));
  EXPECT_EQ(client.RemoveFile("/a/one.txt"), S_OK);
  ASSERT_TRUE(client.CreateDir("/folder"));
  // The length is part of the signed string, so a request signed with 0 has to carry the header as
  // well, even a HEAD or DELETE without a body. The PUT of two.txt is the copy, the HEAD its
  // lookup, and the PUT ending in a slash the folder's placeholder.
  for (const auto& [method, text] :
       std::vector<std::pair<std::string, std::string>>{{"PUT", "/box/a/two.txt"},
                                                        {"HEAD", "/box/a/two.txt"},
                                                        {"DELETE", "/box/a/one.txt"},
                                                        {"PUT", "/box/folder/"}}) {
    const auto sent = Sent(method, text);
    ASSERT_FALSE(sent.empty()) << method << " " << text;
    // A missing header is compared as an empty text and shows up as a failed row, where at alone
    // would throw.
    EXPECT_EQ(sent[0].headers.count("content-length") ? sent[0].headers.at("content-length") : "",
              "0")
        << method << " " << text;
  }
  // The source is named in full, with account, container and path, since it is no part of the
  // target.
  EXPECT_EQ(Sent("PUT", "/box/a/two.txt")[0].headers.at("x-ms-copy-source"),
            "/quelvar/box/a/one.txt");
  // Read after the source was removed: the copy has contents of its own.
  EXPECT_EQ(Get("/a/two.txt"), "one");
}

TEST_F(AzureClient, MovesCopyThenRemoveAndAFolderIsRemovedWholeAcrossPages) {
  ASSERT_TRUE(Put("/from.txt", "moved"));
  ASSERT_TRUE(client.MoveFile("/from.txt", "/to.txt"));
  EXPECT_EQ(Get("/to.txt"), "moved");
  FindData found;
  EXPECT_FALSE(client.GetFileCharacteristicsByPath("/from.txt", found));
  EXPECT_FALSE(client.MoveFile("/from.txt", "/again.txt")) << "a missing source moves nothing";

  // 2,500 blobs under one folder, listed 1,000 a page. They are written
  // straight into the container's folder of the fixture: only the removal is
  // under test, and 2,500 uploads took the fixture some ten seconds.
  ASSERT_TRUE(client.CreateDir("/full"));
  for (int i = 0; i < 2500; ++i) WriteFile(served / ("box/full/" + std::to_string(i)), "");
  cloud.Control("\"page_size\": 1000");
  cloud.ForgetRequests();
  ASSERT_EQ(client.RemoveFile("/full"), S_OK) << client.GetLastErrorText();
  // At 1,000 a page, 2,500 blobs need two full pages and a third for the rest.
  EXPECT_EQ(Sent("GET", "comp=list").size(), 3u);
  // Each blob gets its own request, and the placeholder of /full makes one more: 2,500 + 1.
  EXPECT_EQ(Sent("DELETE").size(), 2501u);
  HRESULT result = E_FAIL;
  // Shows at once that the folder is gone and that the failed move left no /again.txt.
  EXPECT_EQ(Names(ListAll(client, "/", result)), std::vector<std::string>{"to.txt"});
}

TEST_F(AzureClient, AWrongKeyIsRefusedWithTheServicesTextAndNeitherKeyNorSignatureInIt) {
  CAzureEngine wrong;
  const std::string key = "d3JvbmcgYnV0IHdlbGwgZm9ybWVkIGtleSBvZiB0aGUgdGVzdA==";
  // A wrong key of valid form passes both calls, because only the service can tell that it is
  // wrong. The refusal comes with the first request.
  ASSERT_TRUE(wrong.SetParameters(cloud.Host("azure", "blob"), "box", kAccount, key, 1));
  ASSERT_TRUE(wrong.Start());
  EXPECT_FALSE(wrong.CreateContainer("box"));
  const std::string text = wrong.GetLastErrorText();
  EXPECT_EQ(text.rfind("Code: AuthenticationFailed Message: Server failed to authenticate", 0), 0u)
      << text;
  EXPECT_EQ(wrong.StoreErrorCode(), "AuthenticationFailed");
  const auto sent = cloud.Requests();
  ASSERT_FALSE(sent.empty());
  const std::string authorization = sent.back().headers.at("authorization");
  // The header reads SharedKey, account, colon, signature, so what follows the colon is the
  // signature, which must not leak into an error text.
  EXPECT_EQ(text.find(authorization.substr(authorization.find(':') + 1)), std::string::npos);
  EXPECT_EQ(text.find(key), std::string::npos);

  CAzureEngine unusable;
  // This text cannot be decoded as a key, yet the parameters are accepted. The failure comes when
  // the first request has to be signed, before it is sent.
  ASSERT_TRUE(unusable.SetParameters(cloud.Host("azure", "blob"), "box", kAccount, "!!!!", 1));
  ASSERT_TRUE(unusable.Start());
  cloud.ForgetRequests();
  EXPECT_FALSE(unusable.CreateContainer("box"));
  EXPECT_TRUE(cloud.Requests().empty()) << "an unusable key sends nothing";
}

TEST_F(AzureClient, TheContainerIsLowerCasedAndTheAccountKeepsItsCase) {
  CAzureEngine cased;
  ASSERT_TRUE(cased.SetParameters(cloud.Host("azure", "blob"), "BOX", "Quelvar", kKey, 1));
  ASSERT_TRUE(cased.Start());
  // SetUp has already created the box container, so BOX must lead to the same one, and an existing
  // container counts as success.
  EXPECT_TRUE(cased.CreateContainer("BOX")) << "it exists already: " << cased.GetLastErrorText();
  WriteFile(local / "upload", "cased");
  ASSERT_TRUE(cased.PutFile(local / "upload", "/Cased.txt", nullptr, nullptr))
      << cased.GetLastErrorText();
  // The signed account name has a capital here, so the loop must run before the closing Get, whose
  // client signs as quelvar and would fail the check.
  for (const auto& request : cloud.Requests()) {
    EXPECT_EQ(request.target.rfind("/box", 0), 0u) << request.target;
    EXPECT_EQ(request.headers.at("authorization").rfind("SharedKey Quelvar:", 0), 0u);
  }
  // Read through the other client, which shows that both spellings of the container reach the same
  // blob.
  EXPECT_EQ(Get("/Cased.txt"), "cased");
}

// Peers that answer wrongly, scripted over plain HTTP or TLS on loopback.
class AzureBadPeer : public ::testing::Test {
 protected:
  using Script = std::function<LoopbackHttpServer::Answer(const std::string& request)>;

  bool Start(Script script, const LoopbackHttpServer::Certificate* tls = nullptr) {
    server = std::make_unique<LoopbackHttpServer>(std::move(script), tls);
    if (!server->Started()) return false;
    connectTo.Set(std::string("quelvar.blob.test:") + (tls ? "443" : "80") +
                  ":127.0.0.1:" + std::to_string(server->Port()));
    return client.SetParameters("blob.test", "box", kAccount, kKey, tls ? 1 : 0) && client.Start();
  }

  test::ScratchFolder scratch;
  test::ScopedEnvironment connectTo{"QUELVAR_CONNECT_TO", std::nullopt};
  test::ScopedEnvironment caFile{"QUELVAR_CA_FILE", std::nullopt};
  // A short idle limit, so that a peer that stops sending costs seconds and not the client's usual
  // patience.
  test::ScopedEnvironment idle{"QUELVAR_HTTP_IDLE_SECONDS", "2"};
  std::unique_ptr<LoopbackHttpServer> server;
  // Declared last and so destroyed first, while the server and the variables are still in place.
  CAzureEngine client;
};

// An empty next marker means the last page. The entries go in unescaped, which lets a row below
// plant an entity reference.
std::string Page(const std::string& entries, const std::string& next) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><EnumerationResults><Blobs>" + entries +
         "</Blobs><NextMarker>" + next + "</NextMarker></EnumerationResults>";
}

std::string BlobEntry(const std::string& name) {
  return "<Blob><Name>" + name +
         "</Name><Properties><Last-Modified>Mon, 03 May 2010 08:05:09 GMT</Last-Modified>"
         "<Content-Length>5</Content-Length></Properties></Blob>";
}

LoopbackHttpServer::Answer Xml(const std::string& body, int status = 200) {
  return {HttpAnswer(status, "Content-Type: application/xml\r\n", body)};
}

TEST_F(AzureBadPeer, APageHoldingOnlyAMarkerStillLeadsToTheNextOnes) {
  // The first request carries no marker and gets an empty page that names M1. A client that took
  // no entries for the end would stop here and report an empty folder.
  ASSERT_TRUE(Start([](const std::string& request) {
    if (request.find("marker=M1") != std::string::npos)
      return Xml(Page(BlobEntry("a.txt") + "<BlobPrefix><Name>sub/</Name></BlobPrefix>", ""));
    return Xml(Page("", "M1"));
  }));
  HRESULT result = E_FAIL;
  const auto entries = ListAll(client, "/", result);
  ASSERT_EQ(result, S_OK) << client.GetLastErrorText();
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"a.txt", "sub/"}));
  EXPECT_EQ(entries[0].nFileSizeLow, 5u);
}

TEST_F(AzureBadPeer, WrongListingsFailWholeWithAClearError) {
  // The large page is made before its request comes: made while the client
  // waits, its copies can outlast the client's idle limit in a slow
  // (instrumented, loaded) build, and the row would fail for the wrong reason.
  const LoopbackHttpServer::Answer manyNames = [] {
    std::string entries;
    for (int i = 0; i < 100000; ++i)
      entries += "<BlobPrefix><Name>" + std::to_string(i) + "/</Name></BlobPrefix>";
    return Xml(Page(entries, ""));
  }();
  const struct {
    const char* what;
    Script script;
    const char* error;
  } rows[] = {
      {"a repeating marker", [](const std::string&) { return Xml(Page(BlobEntry("a"), "M")); },
       "marker_repeats"},
      {"a body cut short",
       [](const std::string&) {
         // Cuts 20 characters off the finished answer. The closing tag of the document has 21, so
         // only its first character is left. The row expects no particular text, as an empty one
         // is found in any error.
         std::string answer = HttpAnswer(200, "", Page(BlobEntry("a"), ""));
         return LoopbackHttpServer::Answer{answer.substr(0, answer.size() - 20)};
       },
       ""},
      {"100,000 names in one page", [&](const std::string&) { return manyNames; },
       "page_too_large"},
      {"a document type with entities",
       [](const std::string&) {
         // The name is an entity that the document type defines. The page must be refused as a
         // whole, not listed with the entity replaced.
         return Xml("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]>" +
                    Page(BlobEntry("&e;"), ""));
       },
       "unreadable_page"},
      {"no listing at all", [](const std::string&) { return Xml("<Other/>"); }, "unreadable_page"},
      {"a redirect",
       [](const std::string&) {
         return LoopbackHttpServer::Answer{HttpAnswer(307, "Location: http://elsewhere.test/\r\n")};
       },
       "redirect to http://elsewhere.test/"},
      {"a service error",
       [](const std::string&) {
         return Xml("<Error><Code>ServerBusy</Code><Message>Busy.</Message></Error>", 503);
       },
       "Code: ServerBusy Message: Busy."},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(Start(row.script)) << row.what;
    // Starts as success, so the failure must really be reported.
    HRESULT result = S_OK;
    const auto entries = ListAll(client, "/", result);
    EXPECT_EQ(result, E_FAIL) << row.what;
    // The repeating marker comes with a valid entry on its first page. That none is returned shows
    // that the fault is found before the first entry is handed out.
    EXPECT_TRUE(entries.empty()) << row.what;
    EXPECT_NE(client.GetLastErrorText().find(row.error), std::string::npos)
        << row.what << ": " << client.GetLastErrorText();
    EXPECT_EQ(client.GetLastErrorText().find(kKey), std::string::npos);
  }
}

TEST_F(AzureBadPeer, ARedirectOrAStallNeverBecomesTheDownloadedFile) {
  const std::string local = scratch / "download";
  // The redirect has a body of its own, which must not end up in the local file.
  ASSERT_TRUE(Start([](const std::string&) {
    return LoopbackHttpServer::Answer{
        HttpAnswer(302, "Location: http://elsewhere.test/x\r\n", "not the file")};
  }));
  EXPECT_FALSE(client.GetFile("/a.txt", local, nullptr, nullptr));
  EXPECT_EQ(client.GetLastErrorText(), "azure::request: redirect to http://elsewhere.test/x");
  EXPECT_EQ(ReadFile(local), "");

  // The header promises 100 bytes and only the 7 of "partial" arrive. The download has to give up
  // by itself and leave none of them behind.
  ASSERT_TRUE(Start([](const std::string&) {
    return LoopbackHttpServer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial",
                                      true};
  }));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.GetFile("/a.txt", local, nullptr, nullptr));
  // Far above the idle limit of 2 seconds, to leave room for slow builds, yet low enough to catch
  // a client that waits without end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  EXPECT_FALSE(client.GetLastErrorText().empty());
  EXPECT_EQ(ReadFile(local), "");
  FindData found;
  EXPECT_FALSE(client.GetFileCharacteristicsByPath("/a.txt", found));
  // The distinction matters to removal, which treats a missing blob as done: a stall classed the
  // same way could pass for a finished removal.
  EXPECT_FALSE(client.IsNotFoundFailure()) << "a stalled service is no missing blob";
}

TEST_F(AzureBadPeer, AnUnknownAuthorityOrAnotherNameFailsTheConnection) {
  test::RunProgram({"mkdir", "-p", scratch / "trusted", scratch / "unknown"});
  test::TestCertificateAuthority trusted(scratch / "trusted");
  test::TestCertificateAuthority unknown(scratch / "unknown");
  ASSERT_TRUE(trusted.Made() && unknown.Made());
  // The client is to accept only certificates of this one authority.
  caFile.Set(trusted.CertificateFile());
  LoopbackHttpServer::Certificate strange, otherName;
  // The two certificates are wrong in one respect each: strange has the right host name from the
  // other authority, and otherName has the right authority but another host.
  ASSERT_TRUE(unknown.Issue("quelvar.blob.test", false, strange));
  ASSERT_TRUE(trusted.Issue("other.blob.test", false, otherName));
  for (const auto* certificate : {&strange, &otherName}) {
    // Set by the script once a request arrives. It must stay false, because the connection has to
    // fail in the TLS handshake, before the signed request is sent.
    bool asked = false;
    ASSERT_TRUE(Start(
        [&](const std::string&) {
          asked = true;
          return Xml(Page("", ""));
        },
        certificate));
    EXPECT_FALSE(client.CreateContainer("box"));
    EXPECT_FALSE(client.GetLastErrorText().empty());
    EXPECT_FALSE(asked) << "no request reaches a peer that is not the service";
  }
}

TEST(AzureUpload, AFileOfMoreThanTheLastBlockIsRefusedBeforeAnyBlockGoes) {
  test::ScratchFolder scratch;
  const std::string big = scratch / "big";
  // A sparse file: one block too many.
  WriteFile(big, "");
  // One byte beyond the limit is enough to need another block. With 99999 blocks of 4 MiB that is
  // about 419 GB, which is why the file is only given a length and no contents.
  ASSERT_EQ(truncate(big.c_str(),
                     static_cast<off_t>(CAzureEngine::kBlockLimit * CAzureEngine::kBlockSize + 1)),
            0);
  CAzureEngine client;
  // Start is left out on purpose, so the error text checked below can only come from the size
  // check.
  ASSERT_TRUE(client.SetParameters("blob.test", "box", kAccount, kKey, 1));
  // Without a connection any request would fail on its own; the refusal
  // comes first.
  EXPECT_FALSE(client.PutFile(big, "/big", nullptr, nullptr));
  EXPECT_NE(client.GetLastErrorText().find("more than 99999 blocks"), std::string::npos)
      << client.GetLastErrorText();
}

}  // namespace
}  // namespace qv
