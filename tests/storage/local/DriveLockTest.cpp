/*
 * Checks that a session on a fixed drive holds its folder through a lock file. Two drives with job
 * IDs of their own share one storage folder: opening a session writes the lock, and closing it
 * removes the lock if it is still the drive's own. The second test overwrites the lock behind an
 * open session and waits past the check interval, so that the next write finds the other client's
 * record.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "attributes/AttributeFactory.h"
#include "storage/StorageResults.h"
#include "storage/backend/MultiClientLock.h"
#include "tests/storage/local/DriveTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::Exists;
using test::NewDrive;
using test::PathOf;

class DriveLockTest : public testing::Test {
 protected:
  // A fixed drive on the shared folder for the job `job`, with the lock on:
  // refreshed after a second, stale after two.
  ComPtr<ISyncPhysicalSystem> Client(const char* job) {
    auto drive = NewDrive(1, m_Storage);
    ISyncIDAttribute* id = nullptr;
    EXPECT_EQ(CreateIDAttribute(&id, kSessionAssociationID), S_OK);
    const ComPtr<ISyncIDAttribute> held(id);
    held->Set(CID(job));
    QueryAs<ISyncAttributeMap>(drive)->SetElement(kSessionAssociationID, id);
    test::SetNumber(drive.Get(), kSessionLockCheckInterval, 1);
    test::SetNumber(drive.Get(), kSessionLockMaxInterval, 2);
    return drive;
  }

  // m_Storage is built from m_Folder and m_LockFile from m_Storage, so the three must stay in this
  // order.
  test::ScratchFolder m_Folder;
  std::string m_Storage = m_Folder / "storage";
  std::string m_LockFile = m_Storage + "/_QUELVAR/lock";

  void SetUp() override { std::filesystem::create_directory(m_Storage); }
};

TEST_F(DriveLockTest, OneDriveSessionHoldsTheFolderUntilItCloses) {
  const auto first = Client("first");
  const auto second = Client("second");

  ASSERT_EQ(first->OpenSession(nullptr, nullptr), S_OK);
  EXPECT_TRUE(Exists(m_LockFile));
  EXPECT_EQ(second->OpenSession(nullptr, nullptr), kSyncLockedByOther);
  // Starts at 1, so the 0 below must have been written by the call.
  int32_t opened = 1;
  ASSERT_EQ(second->IsSessionOpened(&opened), S_OK);
  EXPECT_EQ(opened, 0);

  ASSERT_EQ(first->CloseSession(1), S_OK);
  EXPECT_FALSE(Exists(m_LockFile));
  EXPECT_EQ(second->OpenSession(nullptr, nullptr), S_OK);
  EXPECT_TRUE(Exists(m_LockFile));
  EXPECT_EQ(second->CloseSession(1), S_OK);
  EXPECT_FALSE(Exists(m_LockFile));
}

TEST_F(DriveLockTest, AWritingOperationStopsOnceAnotherClientHoldsTheLock) {
  const auto drive = Client("first");
  ASSERT_EQ(drive->OpenSession(nullptr, nullptr), S_OK);
  // Another computer took the lock over while this session was idle.
  const std::string foreign = EncodeLockRecord(LockRecord{CID("other"), 7, 0, 1, "someone"});
  test::WriteFile(m_LockFile, foreign);
  // The check interval is 1 second; after 1.1 seconds the next write is due to look at the lock
  // again instead of relying on its last check.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));

  ComPtr<ISyncItemCharacteristics> created;
  EXPECT_EQ(drive->CreateCollection(nullptr, PathOf(drive.Get(), "made").Get(), created.Out()),
            kSyncLockedByOther);
  EXPECT_FALSE(Exists(m_Storage + "/made"));
  EXPECT_EQ(drive->CloseSession(1), S_OK);
  EXPECT_EQ(test::ReadFile(m_LockFile), foreign);  // only its own lock is released
}

}  // namespace
}  // namespace qv
