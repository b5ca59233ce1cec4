// The Azure backend on the cloud fixture's blob service: what a location must
// hold before any request, the container it makes, a missing item told apart
// from a service that fails, and the times of a copied file.
#include <gtest/gtest.h>
#include <utime.h>

#include <string>

#include "AzureTestSupport.h"
#include "RemoteBackendSupport.h"
#include "attributes/ItemCharacteristics.h"
#include "remote/azure/AzureBackend.h"
#include "tests/support/CloudFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StorageTestSupport.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv::test {
namespace {

// Runs the Azure backend against the shared cloud fixture and compares its results, published
// errors and recorded requests with the files that land in the served folder. The fixture object
// outlives a single test, so SetUp must point it at the test's own folder before a backend opens.
// Tests build a location, open a backend on it, then set faults, so that the open itself passes
// and only the later call meets them. Times are compared as raw attribute numbers, and an absent
// attribute reads as 0.
uint64_t NumberOf(ISyncItemCharacteristics* item, const CID& key) {
  ComPtr<ISyncNumberAttribute> number;
  uint64_t value = 0;
  if (Succeeded(GetAttributeFromMap(item, key, number)) && number) number->Get(&value);
  return value;
}

class AzureBackend : public ::testing::Test {
 protected:
  // The programs are looked for first, so a machine without them skips the test, while a fixture
  // that fails to start although they are there is a failure.
  void SetUp() override {
    if (!HasProgram(test::kPython) || !HasProgram("openssl")) GTEST_SKIP() << cloud.SkipReason();
    ASSERT_TRUE(cloud.Started()) << cloud.SkipReason();
    cloud.Reset(served.Path());
  }

  size_t CountSent(const std::string& method, const std::string& target) {
    size_t count = 0;
    for (const auto& request : cloud.Requests())
      count += request.method == method && request.target == target ? 1 : 0;
    return count;
  }

  CloudFixture& cloud = TheCloudFixture();
  ScratchFolder served;
};

TEST_F(AzureBackend, TheRootShowsAccountDomainContainerAndFolders) {
  AzureLocation location;
  EXPECT_EQ(ShownRoot(NewAzureBackend(location, {"sync", "deep"}).Get()),
            "https://quelvar.blob.test/box/sync/deep");
  location.secure = 0;
  EXPECT_EQ(ShownRoot(NewAzureBackend(location, {}).Get()), "http://quelvar.blob.test/box");
  int32_t type = 0;
  EXPECT_EQ(NewAzureBackend(location, {})->GetExplicitType(&type), S_OK);
  EXPECT_EQ(type, 12);
}

TEST_F(AzureBackend, AnEmptyContainerOrAMissingSettingFailsBeforeAnyRequest) {
  AzureLocation location;
  location.container.clear();
  // The empty container is still handed to the factory, so the backend gets made and it is
  // OpenSession that refuses it.
  const auto empty = NewAzureBackend(location, {"sync"});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->OpenSession(nullptr, nullptr), E_UNEXP_NET_ERR);
  EXPECT_EQ(TakePublishedError().label, "azure::OpenSession::SetParameters");

  location = AzureLocation();
  location.key.clear();  // the member is left out
  const auto keyless = NewAzureBackend(location, {"sync"});
  EXPECT_EQ(keyless->OpenSession(nullptr, nullptr), E_FAIL);
  EXPECT_TRUE(TakePublishedError().description.starts_with(
      "General Error: 20-0-3:CSyncAzurePhysicalSystem::OpenSession:"));
  // Checked after both opens, so it covers the empty container and the absent key alike.
  EXPECT_TRUE(cloud.Requests().empty());
}

TEST_F(AzureBackend, OpeningMakesTheContainerInLowerCaseAndAnExistingOnePasses) {
  AzureLocation location;
  location.container = "Photos";
  Opened(NewAzureBackend(location, {"sync"}));
  Opened(NewAzureBackend(location, {"sync"}));
  // Two separate backends each send the request, the second for a container that is already there,
  // and both opens pass. The count is taken before the third open, which would raise it.
  EXPECT_EQ(CountSent("PUT", "/photos?restype=container"), 2u);
  const auto again = Opened(NewAzureBackend(location, {"sync"}));
  cloud.ForgetRequests();
  EXPECT_EQ(again->OpenSession(nullptr, nullptr), S_OK);
  EXPECT_TRUE(cloud.Requests().empty()) << "an open session sends nothing to open again";
}

TEST_F(AzureBackend, OnlyAMissingBlobReadsAsMissingAndAFailedVersionDeletesNothing) {
  const auto system = Opened(NewAzureBackend(AzureLocation(), {"sync"}));
  ASSERT_TRUE(system);
  const auto item = Path(system.Get(), {"a.txt"});
  ComPtr<ISyncItemCharacteristics> found;
  // Clears the thread's error object, so an error left by an earlier call cannot be taken for one
  // of this test.
  SetErrorInfo(nullptr);
  EXPECT_EQ(system->GetItemCharacteristics(item.Get(), found.Out()), E_PATH_NOT_FOUND);
  ASSERT_EQ(system->WriteItem(item.Get(), BufferOf("kept").Get()), S_OK);
  // The blob exists by now, so an answer of "missing" here would be wrong: a caller could take the
  // file for deleted when the service merely refused or failed.
  for (int status : {403, 500, 503}) {
    cloud.Control(R"("faults": [{"kind": "status", "status": )" + std::to_string(status) +
                  R"(, "match": "/box/sync/a.txt"}])");
    EXPECT_EQ(system->GetItemCharacteristics(item.Get(), found.Out()), E_UNEXP_NET_ERR) << status;
    EXPECT_FALSE(TakePublishedError().description.empty()) << status;
  }
  cloud.Control(R"("faults": [{"kind": "stall", "match": "/box/sync/a.txt"}])");
  {
    // Shortens the wait for a silent peer to two seconds. It is set before the backend is made, so
    // that the new client works under it.
    ScopedEnvironment idle("QUELVAR_HTTP_IDLE_SECONDS", "2");
    const auto stalled = Opened(NewAzureBackend(AzureLocation(), {"sync"}));
    EXPECT_EQ(stalled->GetItemCharacteristics(Path(stalled.Get(), {"a.txt"}).Get(), found.Out()),
              E_UNEXP_NET_ERR);
    SetErrorInfo(nullptr);
  }

  // A version that cannot be kept keeps the item too.
  const auto settings = SyncFolderVersioningSettings();
  ComPtr<ISyncVersionPolicy> policy;
  ASSERT_EQ(system->CreateVersionPolicy(1, settings.Get(), policy.Out()), S_OK);
  cloud.Control(
      R"("faults": [{"kind": "status", "status": 500, "match": "Versioning", "count": 50}])");
  EXPECT_TRUE(Failed(system->DeleteItem(item.Get(), policy.Get())));
  SetErrorInfo(nullptr);
  // Lifts the fault while keeping the same root, so the lookup that follows sees what the failed
  // delete left behind.
  cloud.Control(R"("reset": true, "root": ")" + served.Path() + "\"");
  EXPECT_EQ(system->GetItemCharacteristics(item.Get(), found.Out()), S_OK);
  // Deleting what is not there counts as done, not as an error.
  EXPECT_EQ(system->DeleteItem(Path(system.Get(), {"never there"}).Get(), nullptr), S_OK);
}

TEST_F(AzureBackend, ACopiedFileTakesTheSourcesTimeAndTheBlobsAsItsAlternative) {
  ScratchFolder drive;
  WriteFile(drive / "old.txt", "from long ago");
  // 2001-09-09 01:46:40 UTC.
  const utimbuf old{1000000000, 1000000000};
  ASSERT_EQ(utime((drive / "old.txt").c_str(), &old), 0);
  ISyncPhysicalSystem* made = nullptr;
  ASSERT_EQ(CreatePhysicalSystemByExplicitType(1, &made), S_OK);
  // Adopt takes over the reference the factory handed out, so it is released once, with the
  // pointer.
  const auto local = ComPtr<ISyncPhysicalSystem>::Adopt(made);
  ASSERT_EQ(local->AddLegToPathDefinition(drive.Path().c_str(), nullptr), S_OK);
  Opened(local);
  const auto sourcePath = Path(local.Get(), {"old.txt"});
  ComPtr<ISyncItemCharacteristics> sourceItem;
  ASSERT_EQ(local->GetItemCharacteristics(sourcePath.Get(), sourceItem.Out()), S_OK);

  const auto system = Opened(NewAzureBackend(AzureLocation(), {"sync"}));
  const auto target = Path(system.Get(), {"sub", "old.txt"});
  ComPtr<ISyncItemCharacteristics> created;
  ASSERT_EQ(system->CopyItem(target.Get(), local.Get(), sourcePath.Get(), sourceItem.Get(),
                             created.Out()),
            S_OK)
      << PublishedDescription();
  const uint64_t sourceTime = NumberOf(sourceItem.Get(), kItemLastWrite);
  EXPECT_EQ(NumberOf(created.Get(), kItemLastWrite), sourceTime);
  const uint64_t blobTime = NumberOf(created.Get(), kItemAltLastWrite);
  // The margin keeps a blob time that merely repeats or rounds the source's time from passing.
  EXPECT_GT(blobTime, sourceTime + 20'000'000) << "the blob's own time is the alternative";
  EXPECT_EQ(CountSent("PUT", "/box/sync/sub/"), 1u) << "the parent's placeholder";
  ComPtr<ISyncItemCharacteristics> later;
  ASSERT_EQ(system->GetItemCharacteristics(target.Get(), later.Out()), S_OK);
  // Only the copy's own result carries the source's time. A fresh lookup reports the blob's time
  // as last write, the very value the copy gave as its alternative, so the two can still be
  // matched.
  EXPECT_EQ(NumberOf(later.Get(), kItemLastWrite), blobTime);
  EXPECT_EQ(ReadFile(served / "box/sync/sub/old.txt"), "from long ago");
}

}  // namespace
}  // namespace qv::test
