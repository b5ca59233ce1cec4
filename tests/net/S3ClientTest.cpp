// The S3 client against s3rver behind the signing front: every request the
// front lets through carried a signature botocore computes alike. Buckets,
// uploads of every part layout, listings of many pages, names that need
// escaping, moves, redirects, the service's errors and the ACL a new object
// takes over; then peers that misbehave.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/S3Engine.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/S3TestServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::S3TestServer;

constexpr const char* kBucket = "quelvar-test";

std::string Repeated(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return bytes;
}

// How many of the front's requests hold every part.
size_t CountRequests(const std::vector<std::string>& requests,
                     const std::vector<std::string>& parts) {
  size_t count = 0;
  for (const std::string& request : requests) {
    bool all = true;
    for (const std::string& part : parts) all = all && request.find(part) != std::string::npos;
    count += all ? 1 : 0;
  }
  return count;
}

// Requests straight to s3rver over plain HTTP, without a signature.
class UnsignedClient final : public CS3Engine {
 public:
  bool ApplyRequestHeaders(int32_t, const std::string&, HttpRequest&) override { return true; }
};

class S3Client : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pServer = std::make_unique<S3TestServer>();
    if (!m_pServer->Started()) GTEST_SKIP() << m_pServer->SkipReason();
  }

  // A client of the bucket with the front's account.
  std::unique_ptr<CS3Engine> Client(
      const std::string& region = "", const std::string& secret = S3TestServer::kSecretKey,
      std::unique_ptr<CS3Engine> client = std::make_unique<CS3Engine>(), int32_t secure = 1) {
    EXPECT_TRUE(client->SetParameters("", S3TestServer::kAccessKeyId, secret, kBucket, region,
                                      secure, false, false, false));
    EXPECT_TRUE(client->OpenInternetSession());
    return client;
  }

  std::unique_ptr<CS3Engine> Opened(const std::string& region = "") {
    auto client = Client(region);
    EXPECT_TRUE(client->CreateBucket(kBucket)) << client->GetLastErrorText();
    return client;
  }

  std::string Local(const std::string& name) { return m_Scratch.Path() + "/" + name; }

  bool Put(CS3Engine& client, const std::string& key, const std::string& bytes) {
    test::WriteFile(Local("up"), bytes);
    return client.PutFile(Local("up"), key, nullptr, nullptr);
  }

  std::string Get(CS3Engine& client, const std::string& key) {
    if (!client.GetFile(key, Local("down"), nullptr, nullptr)) return "(failed)";
    return test::ReadFile(Local("down"));
  }

  // The names of the folder's entries, "/" after a folder's.
  std::set<std::string> List(CS3Engine& client, const std::string& folder) {
    std::set<std::string> names;
    FindData found;
    std::unique_ptr<InternetListing> listing;
    if (client.FindFirst(folder, found, listing) != S_OK) return {"(failed)"};
    if (!listing) return names;
    do {
      names.insert(found.cFileName + (found.dwFileAttributes & kFileAttributeDirectory ? "/" : ""));
    } while (client.FindNext(*listing, found) == S_OK);
    return names;
  }

  test::ScratchFolder m_Scratch;
  std::unique_ptr<S3TestServer> m_pServer;
};

TEST_F(S3Client, BucketsAreCreatedWithAndWithoutARegionTwice) {
  for (const char* region : {"", "eu-west-1"}) {
    auto client = Client(region);
    EXPECT_TRUE(client->CreateBucket(kBucket)) << region << ": " << client->GetLastErrorText();
    EXPECT_TRUE(client->CreateBucket(kBucket)) << region << ": " << client->GetLastErrorText();
  }
  const auto requests = m_pServer->Requests();
  // Only the regional creation carries a location constraint.
  EXPECT_EQ(CountRequests(requests, {"\"PUT\"", "quelvar-test.s3.amazonaws.com",
                                     "\"content-length\": \"0\""}),
            2u);
  EXPECT_EQ(CountRequests(requests, {"\"PUT\"", "quelvar-test.s3.eu-west-1.amazonaws.com",
                                     "\"content-length\": \"105\""}),
            2u);
}

TEST_F(S3Client, AWrongSecretIsRefusedByTheSignatureCheck) {
  auto client = Client("", "not the secret");
  EXPECT_FALSE(client->CreateBucket(kBucket));
  EXPECT_EQ(client->m_strErrorCode, "SignatureDoesNotMatch");
  EXPECT_EQ(client->GetLastErrorText(),
            "Code: SignatureDoesNotMatch Message: The request signature does not match");
}

TEST_F(S3Client, UploadsOfEveryPartLayoutReadBackEqual) {
  auto client = Opened();
  const size_t sizes[] = {0, 1, CS3Engine::kPartSize, CS3Engine::kPartSize + 1};
  for (const size_t size : sizes) {
    const std::string key = "sizes/" + std::to_string(size);
    const std::string bytes = Repeated(size);
    ASSERT_TRUE(Put(*client, key, bytes)) << size << ": " << client->GetLastErrorText() << "\n" << [&] { std::string all; for (auto& r : m_pServer->Requests()) all += r + "\n"; return all; }();
    EXPECT_EQ(Get(*client, key), bytes) << size;
    uint64_t stored = 99;
    EXPECT_TRUE(client->GetFileSize(key, stored));
    EXPECT_EQ(stored, size);
  }
  const auto requests = m_pServer->Requests();
  EXPECT_EQ(CountRequests(requests, {"/sizes/0\"", "partNumber=1&"}), 1u);
  EXPECT_EQ(CountRequests(requests, {"/sizes/8388608\"", "partNumber="}), 1u);
  EXPECT_EQ(CountRequests(requests, {"/sizes/8388609\"", "partNumber="}), 2u);
  EXPECT_EQ(CountRequests(requests, {"/sizes/8388609\"", "partNumber=2&", "\"content-length\": \"1\""}),
            1u);
}

TEST_F(S3Client, NamesThatNeedEscapingGoInListAndAreRemoved) {
  auto client = Opened();
  const std::set<std::string> names = {"a&b", "<tag>", "quote\"d", "it's", "with blank",
                                       "why?", "100%", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"};
  for (const std::string& name : names)
    ASSERT_TRUE(Put(*client, "/odd dir/" + name, "bytes of " + name))
        << name << ": " << client->GetLastErrorText();
  EXPECT_EQ(List(*client, "/odd dir"), names);
  EXPECT_EQ(List(*client, "/"), std::set<std::string>{"odd dir/"});
  for (const std::string& name : names) EXPECT_EQ(Get(*client, "/odd dir/" + name), "bytes of " + name);
  EXPECT_EQ(client->RemoveFile("/odd dir/a&b"), S_OK) << client->GetLastErrorText();
  EXPECT_EQ(client->RemoveFile("/odd dir/<tag>"), S_OK) << client->GetLastErrorText();
  EXPECT_EQ(List(*client, "/odd dir").size(), names.size() - 2);
  EXPECT_EQ(client->RemoveFile("/odd dir"), S_OK) << client->GetLastErrorText();
  EXPECT_TRUE(List(*client, "/").empty());
}

TEST_F(S3Client, AFolderOfManyPagesIsListedWholeFirstAndRemovedWhole) {
  auto client = Opened();
  // Filled straight into s3rver, unsigned: only the listing is under test.
  auto filler = Client("", "", std::make_unique<UnsignedClient>(), 0);
  std::set<std::string> names;
  ASSERT_TRUE(client->CreateDir("/many"));
  for (int i = 0; i < 2500; ++i) {
    const std::string name = "file " + std::to_string(i);
    names.insert(name);
    ASSERT_TRUE(filler->DoRequest(kHttpPut, "/many/" + name, nullptr, nullptr))
        << filler->GetLastErrorText();
  }
  ASSERT_TRUE(client->CreateDir("/many/sub"));
  names.insert("sub/");
  const size_t before = m_pServer->Requests().size();
  FindData found;
  std::unique_ptr<InternetListing> listing;
  ASSERT_EQ(client->FindFirst("/many", found, listing), S_OK) << client->GetLastErrorText();
  EXPECT_EQ(m_pServer->Requests().size() - before, 3u) << "every page comes before the first entry";
  std::set<std::string> listed;
  ASSERT_TRUE(listing);
  do {
    listed.insert(found.cFileName + (found.dwFileAttributes & kFileAttributeDirectory ? "/" : ""));
  } while (client->FindNext(*listing, found) == S_OK);
  EXPECT_EQ(listed, names);
  EXPECT_EQ(client->FindNext(*listing, found), kInternetNoMoreFiles);

  EXPECT_EQ(client->RemoveFile("/many"), S_OK) << client->GetLastErrorText();
  EXPECT_TRUE(List(*client, "/").empty());
}

TEST_F(S3Client, AMoveCopiesAndRemovesAndAFailedCopyRemovesNothing) {
  auto client = Opened();
  ASSERT_TRUE(Put(*client, "/from", "moved"));
  ASSERT_TRUE(client->MoveFile("/from", "/to"));
  EXPECT_EQ(List(*client, "/"), std::set<std::string>{"to"});
  EXPECT_EQ(Get(*client, "/to"), "moved");

  ASSERT_TRUE(Put(*client, "/dir/a", "a"));
  ASSERT_TRUE(Put(*client, "/dir/sub/b", "b"));
  ASSERT_TRUE(client->MoveFile("/dir", "/moved dir"));
  EXPECT_EQ(List(*client, "/moved dir"), (std::set<std::string>{"a", "sub/"}));
  EXPECT_EQ(Get(*client, "/moved dir/sub/b"), "b");
  EXPECT_EQ(List(*client, "/"), (std::set<std::string>{"to", "moved dir/"}));

  m_pServer->AddFault("^PUT /again", 500,
                      "<Error><Code>InternalError</Code><Message>Try again</Message></Error>");
  EXPECT_FALSE(client->MoveFile("/to", "/again"));
  EXPECT_EQ(client->GetLastErrorText(), "Code: InternalError Message: Try again");
  EXPECT_EQ(Get(*client, "/to"), "moved");
}

TEST_F(S3Client, AHeadOfAMissingKeyFailsAsNotFound) {
  auto client = Opened();
  FindData found;
  EXPECT_FALSE(client->GetFileCharacteristicsByPath("/missing", found));
  EXPECT_TRUE(client->IsNotFoundFailure());
  EXPECT_EQ(client->GetLastErrorText(), "s3::CheckServerReply::zero_response");
  ASSERT_TRUE(Put(*client, "/present", "12345"));
  ASSERT_TRUE(client->GetFileCharacteristicsByPath("/present", found));
  EXPECT_EQ(found.cFileName, "present");
  EXPECT_EQ(found.nFileSizeLow, 5u);
  EXPECT_NE(found.ftLastWriteTime, 0u);
}

}  // namespace
}  // namespace qv
