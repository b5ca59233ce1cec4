// The Azure Blob client against azurite, the service's own emulator: the
// requests azurite checks as a real service of the client's version does
// (listings across pages, downloads, blocks and their list). azurite signs a
// Content-Length of "0" as an empty line whatever the version, so the
// container is made here with that signature, and the client's own bodiless
// requests are left to the cloud fixture's tests.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/azure/AzureEngine.h"
#include "tests/support/AzuriteServer.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv {
namespace {

using test::AzuriteServer;

class AzuriteClient : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<AzuriteServer>();
    if (!server->Started()) GTEST_SKIP() << server->SkipReason();
    ASSERT_TRUE(client.SetParameters(AzuriteServer::kDomain, "box", AzuriteServer::kAccount,
                                     AzuriteServer::kKey, 1));
    ASSERT_TRUE(client.Start()) << client.GetLastErrorText();
    ASSERT_TRUE(server->CreateContainer("box"));
  }

  std::unique_ptr<AzuriteServer> server;
  test::ScratchFolder local;
  CAzureEngine client;
};

TEST_F(AzuriteClient, BlocksAndTheirListMakeTheBlobAzuriteReadsBack) {
  std::string contents(9 * 1048576 + 7, 'q');
  for (size_t i = 0; i < contents.size(); i += 1021) contents[i] = static_cast<char>('a' + i % 26);
  test::WriteFile(local / "big", contents);
  ASSERT_TRUE(client.PutFile(local / "big", "/dir/big file", nullptr, nullptr))
      << client.GetLastErrorText();

  const auto reply = test::NewBuffer();
  ASSERT_TRUE(client.DoRequest(kHttpGet, "box/dir/big file?comp=blocklist&blocklisttype=all",
                               nullptr, reply.Get()))
      << client.GetLastErrorText();
  CXmlReply blocks(reply.Get());
  std::vector<std::string> committed, sizes, uncommitted;
  blocks.GetTextList("Block", "Name", committed);
  blocks.GetTextList("Block", "Size", sizes);
  EXPECT_EQ(committed, (std::vector<std::string>{CAzureEngine::BlockId(0), CAzureEngine::BlockId(1),
                                                 CAzureEngine::BlockId(2)}));
  EXPECT_EQ(sizes, (std::vector<std::string>{"4194304", "4194304", "1048583"}));

  ASSERT_TRUE(client.GetFile("/dir/big file", local / "back", nullptr, nullptr))
      << client.GetLastErrorText();
  EXPECT_TRUE(test::ReadFile(local / "back") == contents);
}

TEST_F(AzuriteClient, AListingOfMoreThanOnePageIsWhole) {
  test::WriteFile(local / "small", "x");
  // Four clients at once spend less time waiting for azurite's answers.
  constexpr int kBlobs = 2500, kFillers = 4;
  std::vector<std::unique_ptr<CAzureEngine>> clients;
  for (int first = 0; first < kFillers; ++first) {
    auto& filler = clients.emplace_back(std::make_unique<CAzureEngine>());
    ASSERT_TRUE(filler->SetParameters(AzuriteServer::kDomain, "box", AzuriteServer::kAccount,
                                      AzuriteServer::kKey, 1));
    ASSERT_TRUE(filler->Start()) << filler->GetLastErrorText();
  }
  std::vector<std::string> refusals(kFillers);
  std::vector<std::thread> fillers;
  for (int first = 0; first < kFillers; ++first)
    fillers.emplace_back([&, first] {
      CAzureEngine& filler = *clients[first];
      for (int i = first; i < kBlobs && refusals[first].empty(); i += kFillers)
        if (!filler.PutFile(local / "small", "/many/" + std::to_string(i), nullptr, nullptr))
          refusals[first] = std::to_string(i) + ": " + filler.GetLastErrorText();
    });
  for (std::thread& filler : fillers) filler.join();
  for (const std::string& refusal : refusals) ASSERT_EQ(refusal, "");
  ASSERT_TRUE(client.PutFile(local / "small", "/many/sub/inner", nullptr, nullptr));

  std::set<std::string> names;
  FindData found;
  std::unique_ptr<InternetListing> listing;
  ASSERT_EQ(client.FindFirst("/many", found, listing), S_OK) << client.GetLastErrorText();
  ASSERT_TRUE(listing);
  size_t folders = 0;
  do {
    names.insert(found.cFileName);
    const bool folder = found.dwFileAttributes & kFileAttributeDirectory;
    folders += folder ? 1 : 0;
    // A folder's entry has no time of its own.
    EXPECT_EQ(found.ftLastWriteTime != 0, !folder) << found.cFileName;
  } while (client.FindNext(*listing, found) == S_OK);
  client.FindClose(listing);
  EXPECT_EQ(names.size(), 2501u);
  EXPECT_EQ(names.count("sub"), 1u);
  EXPECT_EQ(names.count("2499"), 1u);
  EXPECT_EQ(folders, 1u);
}

}  // namespace
}  // namespace qv
