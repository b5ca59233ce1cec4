// A job's triggers on the application's real services: folder changes from
// the kernel in scratch folders, and drives coming and going in a mount
// table the test makes up. The scheduler runs on a clock the test moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SystemEventsTestSupport.h"
#include "app/DeviceManager.h"
#include "app/FolderNotificatorManager.h"
#include "engine/job/TriggerKeys.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/Guid.h"
#include "tests/support/Files.h"
#include "tests/support/JobTriggerFixture.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A mount table the test changes as drives come and go.
class ChangingMounts final : public IMountRecordSource {
 public:
  // The fixture keeps the other reference to the table, so a change made there shows at the next
  // read even though the device manager owns this source.
  explicit ChangingMounts(std::shared_ptr<std::vector<MountRecord>> mounts)
      : mounts_(std::move(mounts)) {}
  std::vector<MountRecord> ReadMounts() override { return *mounts_; }

 private:
  std::shared_ptr<std::vector<MountRecord>> mounts_;
};

class JobTriggersOnSystemEvents : public ::testing::Test {
 protected:
  JobTriggersOnSystemEvents() {
    for (const char* folder : {"left", "right", "stick/Photos"})
      fs::create_directories(scratch / folder);
    devices.Peek()->PostConstruct();
  }
  ~JobTriggersOnSystemEvents() override {
    // The job must go before the folder manager that holds its watches. The release below runs
    // ahead of the members' own destruction, so the reset cannot be left to that.
    fixture.reset();
    folders.Release();
  }

  CSyncTreeDoc* TreeOf(int superTree) {
    return dynamic_cast<CSyncTreeDoc*>(fixture->SuperTree(superTree)->GetHead().GetPtr());
  }
  // The change came when the job's folder-change entry falls due a delay from now.
  bool ChangeHeard(uint64_t delay) {
    // The fake clock stands still while the real loop is pumped, so the due time can be compared
    // exactly. An entry armed earlier at the same clock time would match at once, which is why the
    // tests move the clock between two changes.
    return PumpUntil(
        [&] { return TriggerFixture::Scheduler()->ArmedDueTime() == FakeClockNow() + delay; });
  }
  // The table changes before the notice, so a reader of the table finds the new state. Leaving
  // takes away the last record, so the stick must be the last one added.
  void Stick(bool present) {
    const std::string point = scratch / "stick";
    if (present)
      mounts->push_back({point, {0x1234ABCD, 8 << 20, "QVSTICK", DriveKind::Removable}});
    else
      mounts->pop_back();
    OnDriveChange(present, point);
  }

  ScratchFolder scratch;
  std::shared_ptr<std::vector<MountRecord>> mounts = std::make_shared<std::vector<MountRecord>>(
      std::vector<MountRecord>{{"/", {1, 1000, "root", DriveKind::Fixed}}});
  CTTPtr<CDeviceManager> devices{new CDeviceManager(std::make_unique<ChangingMounts>(mounts))};
  ScopedGlobalObject installedDevices{CDeviceManager::ClassKey(), devices.Peek()};
  CTTPtr<CFolderNotificatorManager> folders{
      CreateObjectByClassKey(CFolderNotificatorManager::ClassKey())};
  ScopedGlobalObject installedFolders{CFolderNotificatorManager::ClassKey(), folders.Peek()};
  MainWindowStandIn window;
  // Declared last: the job is built when both managers are already installed as global objects.
  std::unique_ptr<TriggerFixture> fixture = std::make_unique<TriggerFixture>();
};

TEST_F(JobTriggersOnSystemEvents, WritesASecondApartGiveOneRunADelayAfterTheLast) {
  ScopedErrorContext context;
  ASSERT_TRUE(TreeOf(0)->ChangePath(scratch / "left"));
  ASSERT_TRUE(TreeOf(1)->ChangePath(scratch / "right"));
  CAssociationSettings& settings = fixture->Settings();
  settings.when_file_changed_scheduler_list->SetIntValue(5);
  settings.when_file_changed_scheduler->SetIntValue(1);
  fixture->Pass(10 * kSecondUnits);
  ASSERT_NE(folders->FindWatcher(scratch / "left"), nullptr);
  ASSERT_NE(folders->FindWatcher(scratch / "right"), nullptr);

  for (int i = 0; i < 10; ++i) {
    if (i == 5) {
      // A folder made on the way is watched: what is written inside it counts.
      fs::create_directories(scratch / "left/new");
      // Making the folder is a change too. Waiting for it and moving on a second keeps its due
      // time from being taken for that of the write below.
      ASSERT_TRUE(ChangeHeard(5 * kMinuteUnits));
      fixture->Pass(kSecondUnits);
    }
    WriteFile(i < 5 ? scratch / ("right/" + std::to_string(i))
                    : scratch / ("left/new/" + std::to_string(i)),
              "x");
    ASSERT_TRUE(ChangeHeard(5 * kMinuteUnits)) << i;
    fixture->Pass(kSecondUnits);
  }
  // The last write is one second old by now. Adding 5 min - 2 s makes 5 min - 1 s, too early for a
  // run; the next second completes the 5 minutes and brings the one run for all ten writes.
  fixture->Pass(5 * kMinuteUnits - 2 * kSecondUnits);
  EXPECT_EQ(fixture->AutoRuns(), 0u);
  fixture->Pass(kSecondUnits);
  EXPECT_EQ(fixture->AutoRuns(), 1u);
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
}

TEST_F(JobTriggersOnSystemEvents, AOneWayJobWatchesItsSourceAndNothingDuringARun) {
  ASSERT_TRUE(TreeOf(0)->ChangePath(scratch / "left"));
  ASSERT_TRUE(TreeOf(1)->ChangePath(scratch / "right"));
  CTriggerJob& job = *fixture->job.Peek();
  job.m_Settings->when_file_changed_scheduler->SetIntValue(1);
  // The direction is given as the id of one side's object. With side 1 as the source, its folder,
  // right, gets a watcher and left gets none.
  Invoke1(&job, M_SetSyncDirection, PR_Def,
          DaValue(CID(CThreadGlobals::Instance().FuncToID(fixture->SuperTree(1)))));
  fixture->Pass(10 * kSecondUnits);
  EXPECT_EQ(folders->FindWatcher(scratch / "left"), nullptr);
  ASSERT_NE(folders->FindWatcher(scratch / "right"), nullptr);
  WriteFile(scratch / "right/a", "x");
  // No delay was chosen in this test, so the wait is 10 minutes and not the 5 of the test above.
  EXPECT_TRUE(ChangeHeard(10 * kMinuteUnits));

  // The run begins: its folders are no longer watched.
  job.m_CurSessionID = CID(NewGuid());
  job.ScheduleFolderChangeNotification(false);
  EXPECT_EQ(folders->FindWatcher(scratch / "right"), nullptr);
}

TEST_F(JobTriggersOnSystemEvents, TheArrivalOfAFoldersDriveStartsTheJobAndRemovalRewatches) {
  Stick(true);
  ASSERT_TRUE(TreeOf(0)->ChangePath(scratch / "stick/Photos"));
  ASSERT_TRUE(TreeOf(1)->ChangePath(scratch / "right"));
  CAssociationSettings& settings = fixture->Settings();
  settings.drive_connected_scheduler->SetIntValue(1);
  settings.when_file_changed_scheduler->SetIntValue(1);
  fixture->Pass(10 * kSecondUnits);
  ASSERT_NE(folders->FindWatcher(scratch / "stick/Photos"), nullptr);

  Stick(false);
  EXPECT_EQ(folders->FindWatcher(scratch / "stick/Photos"), nullptr);
  EXPECT_EQ(fixture->AutoRuns(), 0u);
  Stick(true);
  // The run starts with the arrival itself; the clock is not moved in between.
  EXPECT_EQ(fixture->AutoRuns(), 1u);
  // Another drive is none of the job's business.
  mounts->push_back({scratch / "left", {7, 1000, "OTHER", DriveKind::Removable}});
  OnDriveChange(true, scratch / "left");
  EXPECT_EQ(fixture->AutoRuns(), 1u);
}

}  // namespace
}  // namespace qv::test
