// A download is held to the size its listing announced, else to the reply's
// own length, else to the client's limit for a body without one; a reply's
// header block and a failed reply's body have bounds of their own, and a
// body without a length the free space of its file system. Each against a
// server whose replies go on for ever, within a few seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "net/WebDavEngine.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerHost.h"
#include "tests/support/SmallDisk.h"

namespace qv {
namespace {

struct BoundCase {
  const char* serverCase;
  const char* file;
  std::optional<uint64_t> listed;  // what the listing announced
  uint64_t unannouncedLimit;
  bool fetched;
  std::string error;  // a part of the failure's text
  size_t size;        // what the local file holds after it
};

TEST(DownloadBounds, EveryReplyIsHeldToItsBound) {
  const std::vector<BoundCase> cases = {
      {"chunked", "endless.txt", 6, kUnannouncedDownloadLimit, false,
       "The server sent more than the 6 bytes it announced", 0},
      {"chunked", "endless.txt", std::nullopt, 1 << 20, false,
       "The server sent more than the 1048576 bytes a reply without a length may bring", 0},
      {"longer", "endless.txt", 6, kUnannouncedDownloadLimit, false,
       "The server sent more than the 6 bytes it announced", 0},
      // A reply's own length holds where nothing else is known.
      {"longer", "endless.txt", std::nullopt, 1 << 20, true, "", 6000},
      {"headers", "endless.txt", 6, kUnannouncedDownloadLimit, false,
       "The server's reply headers ran past 262144 bytes", 0},
      {"failed", "endless.txt", 6, kUnannouncedDownloadLimit, false, "HTTP_STATUS_NOT_FOUND", 0},
      {"chunked", "plain.txt", 5, kUnannouncedDownloadLimit, true, "", 5},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(std::string(c.serverCase) + " " + c.file);
    test::ScratchFolder served, local;
    test::WriteFile(served / "endless.txt", "sixsix");
    test::WriteFile(served / "plain.txt", "plain");
    test::HostedServer server(test::ServerHost::Python(), "oversized_dav",
                              {served.Path(), c.serverCase});
    if (!server.IsRunning()) GTEST_SKIP() << "the WebDAV server did not start: " << server.Failure();
    CWebDavEngine client;
    client.SetServer(test::LoopbackServer(std::atoi(server.FirstLine().c_str())), "/");
    std::string name;
    ASSERT_TRUE(client.Start(name)) << client.GetLastErrorText();
    std::optional<ListedDownload> listed;
    if (c.listed) listed.emplace(client, *c.listed);
    client.m_nUnannouncedDownloadLimit = c.unannouncedLimit;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.GetFile(std::string("/") + c.file, local / "got", nullptr, nullptr), c.fetched);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(c.fetched ? std::string() : client.GetLastErrorText(), c.error);
    EXPECT_EQ(test::ReadFile(local / "got").size(), c.size);
  }
}

// A body without a length may take the free space of its file system but
// for a reserve, and no more.
TEST(DownloadBounds, ABodyWithoutALengthIsHeldToTheFreeSpaceOfItsFileSystem) {
  test::ScratchFolder served, local;
  test::SmallDisk disk(local / "disk", "100m");
  if (!disk.mounted) GTEST_SKIP() << "no small file system can be mounted here";
  test::WriteFile(served / "endless.txt", "sixsix");
  test::HostedServer server(test::ServerHost::Python(), "oversized_dav", {served.Path(), "chunked"});
  if (!server.IsRunning()) GTEST_SKIP() << "the WebDAV server did not start: " << server.Failure();
  CWebDavEngine client;
  client.SetServer(test::LoopbackServer(std::atoi(server.FirstLine().c_str())), "/");
  std::string name;
  ASSERT_TRUE(client.Start(name)) << client.GetLastErrorText();
  EXPECT_FALSE(client.GetFile("/endless.txt", disk.path + "/got", nullptr, nullptr));
  const std::string error = client.GetLastErrorText();
  EXPECT_TRUE(error.starts_with("The server sent more than the ")) << error;
  EXPECT_TRUE(error.ends_with(" bytes a reply without a length may bring")) << error;
  const uint64_t bound = std::strtoull(error.c_str() + 30, nullptr, 10);
  EXPECT_LE(bound, (uint64_t{100} << 20) - kDownloadFreeReserve);
  EXPECT_EQ(test::ReadFile(disk.path + "/got"), "");
}

}  // namespace
}  // namespace qv
