// The S3 backend: the endpoint of every region, the settings a location must
// hold before any request, and what a session leaves in the bucket.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "S3TestSupport.h"
#include "tests/support/StorageTestSupport.h"
#include "RemoteBackendSupport.h"
#include "platform/FileTime.h"
#include "storage/StorageResults.h"
#include "storage/local/VersionPolicies.h"
#include "storage/locations/CloudLegs.h"
#include "remote/s3/S3Backend.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv::test {
namespace {

// The region tests need no server: they build a backend with NewS3Backend and compare the root it
// shows, the error it publishes or the host its client holds. The fixture tests each talk to an
// S3TestServer of their own, act through the backend and then inspect the bucket with a separate
// CS3Engine, so the outcome does not rest on the backend's own view. That reader needs
// SetParameters and then OpenInternetSession before its first request, and it names the bucket and
// root folder the backend used.
TEST(S3BackendRegions, EveryRegionNamesItsEndpointAndTheChinaOnesTheirDomain) {
  for (int index = 0; index < 18; ++index) {
    S3Location location;
    location.region = index;
    const auto system = NewS3Backend(location, {"sync"});
    ASSERT_TRUE(system);
    // Indexes 13 and 14 are the two under the China domain; S3RegionOf must give the same domain
    // as its partition.
    const std::string domain = index == 13 || index == 14 ? "amazonaws.com.cn" : "amazonaws.com";
    EXPECT_EQ(ShownRoot(system.Get()), std::string("https://quelvar-backend.") +
                                           kS3RegionLabels[index] + "." + domain + "/sync")
        << index;
    std::string region, partition;
    ASSERT_TRUE(S3RegionOf(index, region, partition));
    // The region is the label without its first three characters; index 0 has no region of its own
    // and must give an empty one.
    EXPECT_EQ(region, index == 0 ? "" : std::string(kS3RegionLabels[index]).substr(3));
    EXPECT_EQ(partition, domain);
  }
}

TEST(S3BackendRegions, AnIndexOutsideTheTableIsRefusedBeforeAnyRequest) {
  S3Location location;
  // One past the last valid index, as the table runs from 0 to 17.
  location.region = 18;
  const auto system = NewS3Backend(location, {"sync"});
  ASSERT_TRUE(system);
  // The root cannot be shown, so the session fails as it builds its paths.
  EXPECT_EQ(system->OpenSession(nullptr, nullptr), E_FAIL);
  EXPECT_NE(TakePublishedError().description, "");
  // An empty host shows that the client was never pointed at an endpoint.
  EXPECT_EQ(static_cast<CSyncAmazonS3PhysicalSystem*>(system.Get())->m_Client.Host(), "");
  EXPECT_EQ(ShownRoot(system.Get()), "(none)");
  // Clears what the failed look-up of the root may have published, so that no later test reads it
  // as its own error.
  SetErrorInfo(nullptr);
}

TEST(S3BackendRegions, ALocationWithoutItsKeysIsAGeneralErrorBeforeAnyRequest) {
  S3Location location;
  // Everything else keeps its default, so the missing access key alone must cause the failure.
  location.access.clear();
  const auto system = NewS3Backend(location, {"sync"});
  ASSERT_TRUE(system);
  EXPECT_EQ(system->OpenSession(nullptr, nullptr), E_FAIL);
  EXPECT_TRUE(TakePublishedError().description.starts_with(
      "General Error: 20-0-3:CSyncAmazonS3PhysicalSystem::OpenSession:"));
  EXPECT_EQ(static_cast<CSyncAmazonS3PhysicalSystem*>(system.Get())->m_Client.Host(), "");
}

class S3Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pServer = std::make_unique<S3TestServer>();
    // A skip in SetUp keeps the test body from running, so the tests may use m_pServer unchecked.
    if (!m_pServer->Started()) GTEST_SKIP() << m_pServer->SkipReason();
  }

  // Outlives the backends and readers, which are locals of the test bodies.
  std::unique_ptr<S3TestServer> m_pServer;
};

TEST_F(S3Backend, AMissingBucketIsMadeAndTheSessionLeavesNoTemporaryFolder) {
  const auto system = Opened(NewS3Backend(S3Location{}, {"sync"}));
  ASSERT_TRUE(system);
  auto& client = static_cast<CSyncAmazonS3PhysicalSystem*>(system.Get())->m_Client;
  // The server is new and holds no bucket yet, so this write succeeds only if opening the session
  // made one.
  ASSERT_EQ(system->WriteItem(Path(system.Get(), {"a", "b.txt"}).Get(), BufferOf("b").Get()), S_OK);
  // What an interrupted upload would leave behind.
  ASSERT_TRUE(client.CreateDir("/sync/_QUELVAR/temp"));
  // With an object inside, the folder is not empty: closing has to remove the content too.
  ASSERT_TRUE(client.DoRequest(kHttpPut, "/sync/_QUELVAR/temp/0001.tmp", nullptr, nullptr));
  ASSERT_EQ(system->CloseSession(1), S_OK);

  CS3Engine reader;
  ASSERT_TRUE(reader.SetParameters("", S3TestServer::kAccessKeyId, S3TestServer::kSecretKey,
                                   "quelvar-backend", "", 1, false, false, false));
  ASSERT_TRUE(reader.OpenInternetSession());
  std::set<std::string> names;
  FindData found;
  std::unique_ptr<InternetListing> listing;
  ASSERT_EQ(reader.FindFirst("/sync/_QUELVAR", found, listing), S_OK);
  while (listing) {
    // FindFirst has already filled in the first entry, so its name is taken before FindNext moves
    // on.
    names.insert(found.cFileName);
    if (reader.FindNext(*listing, found) != S_OK) break;
  }
  EXPECT_EQ(names.count("temp"), 0u);
  // The clean-up must stop at the temporary folder and leave the written file alone.
  EXPECT_TRUE(reader.GetFileCharacteristicsByPath("/sync/a/b.txt", found));
}

TEST_F(S3Backend, ALockingSessionKeepsItsLockObjectUntilItCloses) {
  const auto system = NewS3Backend(S3Location{}, {"sync"});
  ASSERT_TRUE(system);
  const auto map = QueryAs<ISyncAttributeMap>(system);
  // The lock settings go in before the session opens, since the lock is expected as soon as it is
  // open.
  map->SetElement(kSessionAssociationID, NewID(CID("s3 job")).Get());
  map->SetElement(kSessionLockCheckInterval, NewNumber(1).Get());
  map->SetElement(kSessionLockMaxInterval, NewNumber(2).Get());
  Opened(system);
  CS3Engine reader;
  ASSERT_TRUE(reader.SetParameters("", S3TestServer::kAccessKeyId, S3TestServer::kSecretKey,
                                   "quelvar-backend", "", 1, false, false, false));
  ASSERT_TRUE(reader.OpenInternetSession());
  FindData found;
  EXPECT_TRUE(reader.GetFileCharacteristicsByPath("/sync/_QUELVAR/lock", found))
      << reader.GetLastErrorText();
  EXPECT_GT(found.nFileSizeLow, 0u);
  ASSERT_EQ(system->CloseSession(1), S_OK);
  EXPECT_FALSE(reader.GetFileCharacteristicsByPath("/sync/_QUELVAR/lock", found));
  // Tells a lock that is gone from a look-up that failed for another reason; it concerns the
  // reader's latest request, so it directly follows that look-up.
  EXPECT_TRUE(reader.IsNotFoundFailure());
}

// With versions kept, a target whose look-up fails for another reason than
// "not found" is not overwritten: it could not be versioned first.
TEST_F(S3Backend, AnOverwriteWhoseTargetCannotBeLookedUpFailsAndKeepsTheTarget) {
  // Both backends share one bucket under different roots, so the copy runs from /source/a.txt to
  // /sync/a.txt.
  const auto source = Opened(NewS3Backend(S3Location{}, {"source"}));
  const auto system = Opened(NewS3Backend(S3Location{}, {"sync"}));
  ASSERT_TRUE(source && system);
  const auto sourcePath = Path(source.Get(), {"a.txt"});
  const auto target = Path(system.Get(), {"a.txt"});
  ASSERT_EQ(source->WriteItem(sourcePath.Get(), BufferOf("new").Get()), S_OK);
  ASSERT_EQ(system->WriteItem(target.Get(), BufferOf("old").Get()), S_OK);
  ComPtr<ISyncItemCharacteristics> sourceItem;
  ASSERT_EQ(source->GetItemCharacteristics(sourcePath.Get(), sourceItem.Out()), S_OK);

  const auto settings = NewMap();
  settings->SetElement(kTypeVersioningPolicy,
                       NewID(kSyncFolderVersioningPolicy, kTypeVersioningPolicy).Get());
  settings->SetElement(kAttributeInitialTimePolicy,
                       NewNumber(CurrentFileTime(), kAttributeInitialTimePolicy).Get());
  ComPtr<ISyncVersionPolicy> change;
  ASSERT_EQ(system->CreateVersionPolicy(0, settings.Get(), change.Out()), S_OK);

  // Set only after both files are written. The pattern matches just the HEAD of the target, so the
  // source stays readable and the GET below still works; 20 answers are meant to outlast the
  // client's retries.
  m_pServer->AddFault("^HEAD /sync/a\\.txt$", 500, "", "", 20);
  ComPtr<ISyncItemCharacteristics> created;
  EXPECT_TRUE(Failed(system->CopyItem(target.Get(), source.Get(), sourcePath.Get(),
                                      sourceItem.Get(), created.Out())));
  SetErrorInfo(nullptr);

  CS3Engine reader;
  ASSERT_TRUE(reader.SetParameters("", S3TestServer::kAccessKeyId, S3TestServer::kSecretKey,
                                   "quelvar-backend", "", 1, false, false, false));
  ASSERT_TRUE(reader.OpenInternetSession());
  test::ScratchFolder scratch;
  ASSERT_TRUE(reader.GetFile("/sync/a.txt", scratch / "read", nullptr, nullptr));
  // The two files differ in content, so "old" proves that the target was not replaced.
  EXPECT_EQ(test::ReadFile(scratch / "read"), "old");
}

}  // namespace
}  // namespace qv::test
