// The drive monitor over mount records the test swaps between checks, with
// the checks' timers fired by hand.
#include "service/DriveMonitor.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "service/LocalFileTime.h"
#include "tests/service/FakeMonitors.h"

namespace qv {
namespace {

// Passed as the size or the serial, it leaves that characteristic out of the match.
constexpr int64_t kAny = -1;
// Due times count in steps of which 10000000 make a second, so a check three seconds ahead is due
// 30000000 after now.
constexpr int64_t kSecond = 10000000;

class Matches final : public DriveSubscriber {
 public:
  void OnDriveMatched(int32_t entryId) override {
    ids.push_back(entryId);
    // The id is recorded first, so a match still counts when the callback removes its event.
    // Calling an empty std::function throws, so tests that set no callback depend on this check.
    if (then) then(entryId);
  }
  std::vector<int32_t> ids;
  std::function<void(int32_t)> then;
};

// The case table below relies on the default size: 1 << 30 matches it and 1 << 20 does not.
MountedVolume Removable(std::string point, std::string label, uint64_t serial = 0x1234ABCD,
                        uint64_t size = 1 << 30) {
  MountedVolume volume;
  volume.mountPoint = std::move(point);
  volume.removable = true;
  volume.label = std::move(label);
  volume.serial = serial;
  volume.size = size;
  return volume;
}

class DriveMonitorTest : public testing::Test {
 protected:
  void SetUp() override {
    // The clock stands still, so due times can be compared for equality rather than within a
    // margin.
    SetServiceClock([] { return time_t{1780999980}; });
    MountedVolume root;
    root.mountPoint = "/";
    root.label = "BACKUP";
    // Both volumes carry the label that the first test waits for, so a match at its first check
    // would show that a volume present from the start was taken for new.
    volumes_ = {root, Removable("/media/present", "BACKUP")};
    // The lambda returns a copy of the list as it stands at each call, so what a test pushes or
    // pops shows at the next reading.
    monitor_ = DriveMonitor::Make(timers_, [this] { return volumes_; });
  }
  void TearDown() override {
    monitor_.reset();
    SetServiceClock({});
  }

  int32_t Add(std::optional<std::u16string> label, int64_t size = kAny, int64_t serial = kAny) {
    return monitor_->AddDriveEvent(label, size, serial, matches_);
  }
  // Fires the pending check; false when none is pending.
  bool CheckNow() {
    // More than one pending timer gives false too, so a check armed twice fails the test as well.
    if (timers_.timers.size() != 1) return false;
    timers_.Fire(timers_.timers.begin()->first);
    return true;
  }

  std::vector<MountedVolume> volumes_;
  test::FakeTimers timers_;
  std::shared_ptr<Matches> matches_ = std::make_shared<Matches>();
  std::shared_ptr<DriveMonitor> monitor_;
};

TEST_F(DriveMonitorTest, ANewVolumeFiresItsEventsOnceAtTheFirstCheckAfterItCame) {
  const int32_t id = Add(u"BACKUP");
  // One device event serves all three checks here, since a round has four.
  monitor_->TriggerDriveRescan();
  ASSERT_TRUE(CheckNow());
  EXPECT_TRUE(matches_->ids.empty());  // present from the start
  volumes_.push_back(Removable("/media/new", "Backup"));
  ASSERT_TRUE(CheckNow());
  EXPECT_EQ(matches_->ids, std::vector<int32_t>{id});
  ASSERT_TRUE(CheckNow());
  EXPECT_EQ(matches_->ids.size(), 1u);
}

TEST_F(DriveMonitorTest, ARoundIsFourChecksAndANewDeviceEventStartsAnother) {
  Add(std::nullopt);
  const int64_t now = LocalFileTimeNow();
  monitor_->TriggerDriveRescan();
  // As the clock never moves, each delay counts from the same now, whether the monitor measures it
  // from the device event or from the check before.
  for (const int64_t delay : {3, 5, 10, 30}) {
    ASSERT_EQ(timers_.timers.size(), 1u);
    EXPECT_EQ(timers_.timers.begin()->second.due, now + delay * kSecond);
    ASSERT_TRUE(CheckNow());
  }
  EXPECT_TRUE(timers_.timers.empty());
  monitor_->TriggerDriveRescan();
  // The second device event must not add a timer of its own: one check stays pending, three
  // seconds ahead.
  monitor_->TriggerDriveRescan();
  ASSERT_EQ(timers_.timers.size(), 1u);
  EXPECT_EQ(timers_.timers.begin()->second.due, now + 3 * kSecond);
}

TEST_F(DriveMonitorTest, WithoutDriveEventsADeviceEventStartsNoCheck) {
  monitor_->TriggerDriveRescan();
  EXPECT_TRUE(timers_.timers.empty());
}

TEST_F(DriveMonitorTest, TwoNewVolumesAreCheckedInMountPointOrderInOneCheck) {
  Add(std::nullopt);
  monitor_->TriggerDriveRescan();
  volumes_.push_back(Removable("/media/b", "B", 2));
  volumes_.push_back(Removable("/media/a", "A", 1));
  // These events are added after the volumes came but before the check, and still match. The
  // volume at /media/a goes first although it was pushed last, giving 0 and onlyA, then 0 and
  // onlyB; 0 is the id of the first event added.
  const int32_t onlyA = Add(std::nullopt, kAny, 1);
  const int32_t onlyB = Add(std::nullopt, kAny, 2);
  ASSERT_TRUE(CheckNow());
  EXPECT_EQ(matches_->ids, (std::vector<int32_t>{0, onlyA, 0, onlyB}));
}

TEST_F(DriveMonitorTest, AVolumeSwappedUnderTheSameMountPointIsNotSeen) {
  Add(std::nullopt);
  monitor_->TriggerDriveRescan();
  // The event has no conditions and would match any new volume, so silence shows that a volume
  // counts as new by its mount point alone, not by its label or serial.
  volumes_[1] = Removable("/media/present", "OTHER", 99);
  ASSERT_TRUE(CheckNow());
  EXPECT_TRUE(matches_->ids.empty());
}

TEST_F(DriveMonitorTest, LabelsSizesAndSerialsMatchAsTheyShould) {
  // Only the volume's serial is cut to its low 32 bits, not the event's. 0x77770000'1234ABCD
  // therefore matches 0x1234ABCD, while an event asking for 0x11234ABCD, the last case, finds no
  // match.
  struct Case {
    std::optional<std::u16string> label;
    int64_t size;
    int64_t serial;
    bool fires;
  } cases[] = {
      {u"BACKUP", kAny, kAny, true},
      {u"backup", kAny, kAny, true},  // stored upper-cased
      {u"ÉTÉ", kAny, kAny, false},
      {u"", kAny, kAny, false},  // only a volume without a label
      {std::nullopt, 1 << 30, kAny, true},
      {std::nullopt, 1 << 20, kAny, false},
      {std::nullopt, kAny, 0x1234ABCD, true},
      {std::nullopt, kAny, 0x1234ABCE, false},
      {std::nullopt, kAny, 0x100000000 | 0x1234ABCD, false},
  };
  for (const Case& c : cases) {
    const int32_t id = Add(c.label, c.size, c.serial);
    monitor_->TriggerDriveRescan();
    matches_->ids.clear();
    // An NTFS serial has 64 bits; its low half is the volume's serial.
    volumes_.push_back(Removable("/media/usb", "Backup", 0x77770000'1234ABCDull));
    ASSERT_TRUE(CheckNow());
    EXPECT_EQ(!matches_->ids.empty(), c.fires) << id;
    monitor_->RemoveDriveEvent(id);
    volumes_.pop_back();
    // This check lets the monitor see the volume gone. Without it /media/usb would still be known
    // in the next case, and no event could fire for it.
    ASSERT_TRUE(CheckNow());
  }
}

TEST_F(DriveMonitorTest, LabelsCompareInUpperCaseBeyondAscii) {
  const int32_t id = Add(u"été");
  monitor_->TriggerDriveRescan();
  volumes_.push_back(Removable("/media/usb", "Été"));
  ASSERT_TRUE(CheckNow());
  EXPECT_EQ(matches_->ids, std::vector<int32_t>{id});
}

// A subscriber runs with the monitor's lock released: it may remove events
// and report devices.
TEST_F(DriveMonitorTest, ASubscriberMayCallBackIntoTheMonitor) {
  const int32_t id = Add(std::nullopt);
  // The matched event is the only one, so the device event reported right after its removal finds
  // the monitor without events, all within the running check.
  matches_->then = [&](int32_t matched) {
    monitor_->RemoveDriveEvent(matched);
    monitor_->TriggerDriveRescan();
  };
  monitor_->TriggerDriveRescan();
  volumes_.push_back(Removable("/media/usb", "X"));
  ASSERT_TRUE(CheckNow());
  EXPECT_EQ(matches_->ids, std::vector<int32_t>{id});
  // The rescan found no event left to check for.
  EXPECT_FALSE(CheckNow());
}

}  // namespace
}  // namespace qv
