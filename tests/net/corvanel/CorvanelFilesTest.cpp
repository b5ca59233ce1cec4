/*
 * Drives the file calls against a local test server and compares statuses with what both sides
 * hold on disk. The fixture starts the server, logs one client in and keeps a scratch folder for
 * local files; the server's own files are written straight into its root, which is reachable only
 * once Start has created the server. The options given to Start make the server cut off, misnumber
 * or garble its replies, and the tests then check the status and that existing files were left
 * alone. Where the number or layout of messages matters, the tests read the server's record of
 * what it received.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "net/corvanel/CorvanelFiles.h"
#include "tests/net/corvanel/CorvanelClientSupport.h"
#include "tests/support/CorvanelTestServer.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using namespace corvanel;
using test::ClientSettings;
using test::CorvanelClient;
using test::CorvanelServerOptions;
using test::CorvanelTestServer;

// Small on purpose of the tests: files of a few kilobytes already need several pieces.
constexpr int kBuffer = 1024;
// What a put piece and a served piece carry in a buffer of kBuffer.
constexpr size_t kPutPiece = kBuffer - 26;
// A reply also carries the answered kind and the status (4 bytes each) and the 's' field (10)
// besides the 26 bytes above, 44 in all, which leaves 980 for data.
constexpr size_t kGetPiece = kBuffer - 44;

// The size is the seed, so equal sizes give equal bytes. A test can call this again to get the
// expected content instead of keeping it.
std::string Content(size_t size) {
  std::mt19937 random(static_cast<unsigned>(size));
  std::string content(size, '\0');
  for (char& c : content) c = static_cast<char>(random());
  return content;
}

class CorvanelFiles : public testing::Test {
 protected:
  // Starts the server with `change` made to the defaults and logs in.
  bool Start(std::function<void(CorvanelServerOptions&)> change = {}) {
    CorvanelServerOptions options;
    options.bufferSize = kBuffer;
    if (change) change(options);
    // The server is stored before Started() is asked, because the skip macro reads SkipReason()
    // from it after a false answer.
    server_ = std::make_unique<CorvanelTestServer>(options);
    if (!server_->Started()) return false;
    ClientSettings settings;
    settings.ssl = "never";
    return client_.Login(server_->Port(), settings) == kSuccess;
  }
  CorvanelSession* Session() { return client_.Session(); }
  std::string OnServer(const std::string& name) const { return server_->Root() + "/" + name; }

  // The put messages the server received, in order.
  std::vector<std::string> Puts() const {
    // The record covers the server's whole life, so the count grows over several uploads in one
    // test. Bytes 8 and 9 are the message kind; data pieces and the closing message share 04 01,
    // and the size test keeps both indexes in range.
    std::vector<std::string> puts;
    for (const auto& entry : server_->Record())
      if (entry.direction == '<' && entry.bytes.size() >= 10 && entry.bytes[8] == 0x04 &&
          entry.bytes[9] == 0x01)
        puts.push_back(entry.bytes);
    return puts;
  }

  test::ScratchFolder local_;
  std::unique_ptr<CorvanelTestServer> server_;
  // Declared after server_, so the client is destroyed while the server still exists.
  CorvanelClient client_;
};

// A macro and not a function because GTEST_SKIP returns from the function it stands in, which has
// to be the test body. The variadic parameter allows no argument at all as well as a lambda with
// commas.
#define START_CORVANEL_OR_SKIP(...)                                                             \
  do {                                                                                          \
    if (!Start(__VA_ARGS__)) GTEST_SKIP() << (server_ ? server_->SkipReason() : std::string()); \
  } while (false)

TEST_F(CorvanelFiles, UploadsAndDownloadsWholeFilesOfEverySize) {
  START_CORVANEL_OR_SKIP();
  // The sizes sit on the piece limits: 0 has no data, 998 fills one put piece but needs two get
  // pieces (980 + 18), 980 fills one get piece, 999 spills one byte into a second put piece, and
  // 19977 is 20 full put pieces and 17 bytes.
  for (const size_t size :
       {size_t{0}, size_t{1}, kPutPiece, kGetPiece, kPutPiece + 1, size_t{20} * kPutPiece + 17}) {
    SCOPED_TRACE(size);
    const std::string content = Content(size);
    test::WriteFile(local_ / "up", content);
    ASSERT_EQ(CorvanelPutFile(Session(), local_ / "up", "/file"), kSuccess);
    EXPECT_EQ(test::ReadFile(OnServer("file")), content);
    ASSERT_EQ(CorvanelGetFile(Session(), "/file", local_ / "down"), kSuccess);
    EXPECT_EQ(test::ReadFile(local_ / "down"), content);
  }
}

TEST_F(CorvanelFiles, WholeFilesTravelThroughTls) {
  test::ScratchFolder certificates;
  if (!test::MakeCorvanelCertificate(certificates.Path(), "server", "IP:127.0.0.1"))
    GTEST_SKIP() << "openssl cannot make a certificate";
  // The server is set up by hand here because Start logs in with SSL "never".
  CorvanelServerOptions options;
  options.bufferSize = kBuffer;
  options.tls = "greeting";
  options.certificate = certificates / "server.pem";
  options.key = certificates / "server-key.pem";
  server_ = std::make_unique<CorvanelTestServer>(options);
  if (!server_->Started()) GTEST_SKIP() << server_->SkipReason();
  ClientSettings settings;
  settings.ssl = "required";
  // The server's own certificate serves as the trusted authority, and its IP entry matches the
  // default host name 127.0.0.1.
  settings.caFile = certificates / "server.pem";
  ASSERT_EQ(client_.Login(server_->Port(), settings), kSuccess);
  const std::string content = Content(size_t{40} * kPutPiece + 3);
  test::WriteFile(local_ / "up", content);
  ASSERT_EQ(CorvanelPutFile(Session(), local_ / "up", "/tls"), kSuccess);
  EXPECT_EQ(test::ReadFile(OnServer("tls")), content);
  ASSERT_EQ(CorvanelGetFile(Session(), "/tls", local_ / "down"), kSuccess);
  EXPECT_EQ(test::ReadFile(local_ / "down"), content);
  std::vector<std::string> names;
  EXPECT_EQ(
      CorvanelListFolder(Session(), "/",
                         [&](const CorvanelListItem& item) { names.emplace_back(item.name); }),
      kSuccess);
  EXPECT_EQ(names, std::vector<std::string>{"tls"});
}

TEST_F(CorvanelFiles, AnEmptyFileIsTheClosingMessageAloneAndOnePieceIsOneDataMessage) {
  START_CORVANEL_OR_SKIP();
  test::WriteFile(local_ / "empty", "");
  ASSERT_EQ(CorvanelPutFile(Session(), local_ / "empty", "/e"), kSuccess);
  std::vector<std::string> puts = Puts();
  // No data piece is sent for an empty file; the closing message by itself must create it.
  ASSERT_EQ(puts.size(), 1u);
  // 'p' only: the path with its NUL.
  EXPECT_EQ(puts[0].substr(10), std::string("\x20\x70\0\0\0\x03/e\0", 9));

  test::WriteFile(local_ / "one", Content(kPutPiece));
  ASSERT_EQ(CorvanelPutFile(Session(), local_ / "one", "/o"), kSuccess);
  puts = Puts();
  // One message from the empty file, then a data piece and a closing message for this one.
  ASSERT_EQ(puts.size(), 3u);
  EXPECT_EQ(puts[1].size(), static_cast<size_t>(kBuffer));
  EXPECT_EQ(puts[1][10], 0x13);  // 'o' first, then the data
  EXPECT_EQ(puts[2].substr(10), std::string("\x20\x70\0\0\0\x03/o\0", 9));
}

TEST_F(CorvanelFiles, ADownloadReplacesTheLocalFileOnlyWhenWhole) {
  // The connection breaks after part of the five pieces, so the new content must have been
  // collected somewhere other than the target.
  START_CORVANEL_OR_SKIP([](auto& o) { o.closeMidTransfer = true; });
  test::WriteFile(OnServer("big"), Content(5 * kGetPiece));
  test::WriteFile(local_ / "target", "old content");
  EXPECT_EQ(CorvanelGetFile(Session(), "/big", local_ / "target"), kClosed);
  EXPECT_EQ(test::ReadFile(local_ / "target"), "old content");
  // The one name left is "target" itself.
  EXPECT_EQ(local_.Names().size(), 1u) << "no temporary file stays";
}

TEST_F(CorvanelFiles, ADownloadOverAnExistingFileReplacesIt) {
  START_CORVANEL_OR_SKIP();
  test::WriteFile(OnServer("f"), "new");
  // The old content is longer than the new, so writing over it without shortening would leave a
  // tail behind.
  test::WriteFile(local_ / "f", "old and longer");
  ASSERT_EQ(CorvanelGetFile(Session(), "/f", local_ / "f"), kSuccess);
  EXPECT_EQ(test::ReadFile(local_ / "f"), "new");
}

TEST_F(CorvanelFiles, AMissingFileIsNotFoundAndLeavesNoFile) {
  START_CORVANEL_OR_SKIP();
  EXPECT_EQ(CorvanelGetFile(Session(), "/none", local_ / "x"), kNotFound);
  EXPECT_TRUE(local_.Names().empty());
  EXPECT_EQ(CorvanelDeleteFile(Session(), "/none"), kNotFound);
  CorvanelItemInfo info;
  EXPECT_EQ(CorvanelGetItemInfo(Session(), "/none", info), kNotFound);
}

TEST_F(CorvanelFiles, AnUploadCutOffLeavesTheServersFileAsItWas) {
  START_CORVANEL_OR_SKIP([](auto& o) { o.closeMidTransfer = true; });
  test::WriteFile(OnServer("kept"), "old");
  // Three pieces are needed, so the cut comes before the closing message and the server must not
  // have touched the old file yet.
  test::WriteFile(local_ / "up", Content(3 * kPutPiece));
  EXPECT_EQ(CorvanelPutFile(Session(), local_ / "up", "/kept"), kClosed);
  EXPECT_EQ(test::ReadFile(OnServer("kept")), "old");
}

TEST_F(CorvanelFiles, ListingsAreContinuedByMarkerInTheServersOrder) {
  // Six entries at two a reply make three replies: a b, c d, e f. Each further request names the
  // last entry received as its marker.
  START_CORVANEL_OR_SKIP([](auto& o) { o.itemsPerReply = 2; });
  std::filesystem::create_directory(OnServer("dir"));
  for (const char* name : {"a", "b", "c", "d", "e"}) test::WriteFile(OnServer("dir/") + name, name);
  std::filesystem::create_directory(OnServer("dir/f"));
  std::vector<std::string> names;
  ASSERT_EQ(CorvanelListFolder(Session(), "/dir",
                               [&](const CorvanelListItem& item) {
                                 names.emplace_back(item.name);
                                 if (item.name == "f") {
                                   EXPECT_EQ(item.attributes, 0x10);
                                 } else {
                                   // Each file holds its own one-letter name, hence a size of 1.
                                   EXPECT_EQ(item.size, 1u);
                                 }
                               }),
            kSuccess);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  // Three requests: the first and two continuations after "b" and "d".
  int lists = 0;
  // Byte 8 alone tells a list request here, as its kind is 02 00.
  for (const auto& entry : server_->Record())
    if (entry.direction == '<' && entry.bytes.size() > 9 && entry.bytes[8] == 0x02) ++lists;
  EXPECT_EQ(lists, 3);
}

TEST_F(CorvanelFiles, ItemsOfAnErrorReplyAreHandedOnBeforeTheError) {
  START_CORVANEL_OR_SKIP([](auto& o) { o.listError = true; });
  std::filesystem::create_directory(OnServer("dir"));
  test::WriteFile(OnServer("dir/a"), "a");
  std::vector<std::string> names;
  EXPECT_EQ(
      CorvanelListFolder(Session(), "/dir",
                         [&](const CorvanelListItem& item) { names.emplace_back(item.name); }),
      kAccessDenied);
  EXPECT_EQ(names, std::vector<std::string>{"a"});
}

TEST_F(CorvanelFiles, AnUnknownMarkerEndsTheListing) {
  START_CORVANEL_OR_SKIP([](auto& o) {
    // One item a reply with two files forces a second request, the first that carries a marker for
    // the server to reject.
    o.itemsPerReply = 1;
    o.unknownMarker = true;
  });
  std::filesystem::create_directory(OnServer("dir"));
  test::WriteFile(OnServer("dir/a"), "a");
  test::WriteFile(OnServer("dir/b"), "b");
  EXPECT_EQ(CorvanelListFolder(Session(), "/dir", [](const CorvanelListItem&) {}), kMarkerNotFound);
}

TEST_F(CorvanelFiles, FoldersMovesAndInformation) {
  START_CORVANEL_OR_SKIP();
  EXPECT_EQ(CorvanelCreateFolder(Session(), "/d"), kSuccess);
  EXPECT_TRUE(std::filesystem::is_directory(OnServer("d")));
  test::WriteFile(OnServer("d/x"), "12345");
  EXPECT_EQ(CorvanelMoveItem(Session(), "/d/x", "/d/y"), kSuccess);
  CorvanelItemInfo info;
  ASSERT_EQ(CorvanelGetItemInfo(Session(), "/d/y", info), kSuccess);
  EXPECT_EQ(info.size, 5u);
  EXPECT_EQ(info.attributes, 0x20);
  struct stat status {};
  ASSERT_EQ(stat(OnServer("d/y").c_str(), &status), 0);
  // The time in the reply is in Unix seconds, so it compares directly with st_mtime.
  EXPECT_EQ(info.time, static_cast<uint64_t>(status.st_mtime));
  EXPECT_EQ(CorvanelDeleteFile(Session(), "/d/y"), kSuccess);
  EXPECT_EQ(CorvanelDeleteFolder(Session(), "/d"), kSuccess);
  EXPECT_FALSE(std::filesystem::exists(OnServer("d")));
  EXPECT_EQ(CorvanelDeleteFolder(Session(), "/d"), kNotFound);
}

TEST_F(CorvanelFiles, AReplyOfAnotherSequenceIsAnIntegrityViolation) {
  // 0x0300 is the kind of the item information request, so the login before it is answered
  // normally and only the call under test meets the wrong sequence.
  START_CORVANEL_OR_SKIP([](auto& o) { o.wrongSequenceOn = 0x0300; });
  test::WriteFile(OnServer("f"), "f");
  CorvanelItemInfo info;
  EXPECT_EQ(CorvanelGetItemInfo(Session(), "/f", info), kIntegrityViolation);
}

TEST_F(CorvanelFiles, AReplyFailingItsChecksumIsDroppedAndNotSuccess) {
  START_CORVANEL_OR_SKIP([](auto& o) { o.badChecksumOn = 0x0300; });
  test::WriteFile(OnServer("f"), "f");
  CorvanelItemInfo info;
  // The damaged reply is thrown away, so the call ends without a verdict from the server: kGoesOn,
  // neither success nor a server error.
  EXPECT_EQ(CorvanelGetItemInfo(Session(), "/f", info), kGoesOn);
}

TEST_F(CorvanelFiles, AReplyLongerThanTheBufferIsRefused) {
  START_CORVANEL_OR_SKIP([](auto& o) { o.hostile = "oversized-reply"; });
  CorvanelItemInfo info;
  EXPECT_EQ(CorvanelGetItemInfo(Session(), "/f", info), kProtocolError);
  // This line is logged long after Login returned, through the callback given at resolve time.
  EXPECT_NE(client_.LogLines().find("client: corrupted buffer length"), std::string::npos);
}

TEST_F(CorvanelFiles, ALocalFileThatIsNotThereIsNotFound) {
  START_CORVANEL_OR_SKIP();
  EXPECT_EQ(CorvanelPutFile(Session(), local_ / "none", "/x"), kNotFound);
  // The local file is opened before anything is sent, so the server sees no put message for it.
  EXPECT_TRUE(Puts().empty());
}

// Runs the fixture once for each way in which the server breaks the transfer rules.
class CorvanelHostileServer : public CorvanelFiles,
                              public testing::WithParamInterface<const char*> {};

TEST_P(CorvanelHostileServer, EndsTheTransferAsAProtocolError) {
  START_CORVANEL_OR_SKIP([](auto& o) { o.hostile = GetParam(); });
  test::WriteFile(OnServer("f"), Content(3 * kGetPiece));
  test::WriteFile(local_ / "up", Content(3 * kPutPiece));
  test::WriteFile(local_ / "down", "old");
  // Only "put-stuck" concerns uploads; the other values spoil the pieces of a download.
  const CorvanelStatus status = std::string(GetParam()) == "put-stuck"
                                    ? CorvanelPutFile(Session(), local_ / "up", "/f")
                                    : CorvanelGetFile(Session(), "/f", local_ / "down");
  EXPECT_EQ(status, kProtocolError);
  EXPECT_EQ(test::ReadFile(local_ / "down"), "old");
  // The upload has a different size from this content, so a partly or wholly replaced server file
  // would show.
  EXPECT_EQ(test::ReadFile(OnServer("f")), Content(3 * kGetPiece));
}

INSTANTIATE_TEST_SUITE_P(Corvanel, CorvanelHostileServer,
                         testing::Values("piece-without-size", "empty-piece", "piece-past-size",
                                         "put-stuck"),
                         [](const auto& param) {
                           // Test names may hold only letters, digits and underscores, so
                           // "put-stuck" becomes "putstuck".
                           std::string name = param.param;
                           std::erase(name, '-');
                           return name;
                         });

TEST(CorvanelLocalPaths, FoldRunsOfSlashesAndKeepTheRest) {
  // Only forward slashes are folded; a backslash is an ordinary character of the name and stays.
  EXPECT_EQ(CorvanelLocalPath("//home///user/a\\b"), "/home/user/a\\b");
  EXPECT_EQ(CorvanelLocalPath("/tmp/x"), "/tmp/x");
}

TEST(CorvanelFilesWithoutLogin, AreRefused) {
  CorvanelClient client;
  // The session exists but has no login, which is answered the same way as no session at all.
  EXPECT_EQ(CorvanelDeleteFile(client.Session(), "/x"), kInvalidArgument);
  EXPECT_EQ(CorvanelDeleteFile(nullptr, "/x"), kInvalidArgument);
}

}  // namespace
}  // namespace qv
