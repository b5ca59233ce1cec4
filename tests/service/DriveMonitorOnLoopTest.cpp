// The drive monitor over the real mount table, libblkid and a timer
// scheduler: a FAT stick (and an ext2 disk) in an image file is mounted on a
// loop device while drive events wait for it. A loop device is no removable disk, so the test
// counts the volumes mounted below its scratch folder removable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>

#include "platform/Text.h"
#include "service/DriveMonitor.h"
#include "service/TimerScheduler.h"
#include "tests/support/LoopVolume.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
constexpr int64_t kAnyValue = -1;

class ObservedMatches final : public DriveSubscriber {
 public:
  void OnDriveMatched(int32_t entryId) override {
    const std::lock_guard hold(lock_);
    ids_.push_back(entryId);
    changed_.notify_all();
  }
  // The events matched once `count` have been, or when the wait is over.
  std::vector<int32_t> WaitFor(size_t count, std::chrono::seconds limit) {
    std::unique_lock hold(lock_);
    changed_.wait_for(hold, limit, [&] { return ids_.size() >= count; });
    return ids_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<int32_t> ids_;
};

// What went wrong in the child that mounts, as its exit code.
enum MountStep : int {
  kPassed = 0,
  kNoScheduler,
  kNoWatch,
  kNoSize,
  kNotMatched,
  kWrongMatches,
};

class DriveMonitorOnLoop : public ::testing::TestWithParam<std::pair<test::LoopImage, uint64_t>> {};

TEST_P(DriveMonitorOnLoop, AVolumeMountedAfterTheStartFiresTheEventsItMatches) {
  // Named, not bound: the lambda below captures them.
  const test::LoopImage& stick = GetParam().first;
  const auto serial = static_cast<int64_t>(GetParam().second & 0xFFFFFFFF);
  if (const std::string reason = test::LoopMountSkipReason(stick); !reason.empty())
    GTEST_SKIP() << reason << "; the drive monitor is tested on made-up mount records";
  const test::ScratchFolder scratch;
  const std::string image = scratch / "stick.img", place = scratch / "stick";
  ASSERT_EQ(mkdir(place.c_str(), 0755), 0);
  ASSERT_TRUE(test::MakeImage(stick, image));

  const int result = test::RunWithPrivateMounts([&]() -> int {
    // The size the volume shows, learnt from a first mount.
    int64_t size = 0;
    {
      test::LoopMount mounted(stick, image, place);
      if (!mounted.IsMounted()) return test::kNoMountNamespace;
      struct statvfs volume {};
      if (statvfs(place.c_str(), &volume) != 0) return kNoSize;
      size = static_cast<int64_t>(volume.f_blocks * volume.f_frsize);
    }
    std::unique_ptr<TimerScheduler> scheduler;
    if (TimerScheduler::Start(scheduler) != 0) return kNoScheduler;
    const std::shared_ptr<DriveMonitor> monitor = DriveMonitor::Make(*scheduler, [&] {
      std::vector<MountedVolume> volumes = ReadMountedVolumes();
      for (MountedVolume& volume : volumes)
        if (volume.mountPoint.starts_with(scratch.Path() + "/")) volume.removable = true;
      return volumes;
    });
    if (monitor->WatchMountTable() != 0) return kNoWatch;
    const auto matches = std::make_shared<ObservedMatches>();
    const std::u16string label = Utf8ToUtf16(stick.label);
    std::u16string lower = label;
    for (char16_t& c : lower) c = static_cast<char16_t>(std::tolower(c));
    const int32_t byLabel = monitor->AddDriveEvent(lower, kAnyValue, kAnyValue, matches);
    const int32_t byAll = monitor->AddDriveEvent(label, size, serial, matches);
    monitor->AddDriveEvent(u"OTHER", kAnyValue, kAnyValue, matches);
    monitor->AddDriveEvent(std::nullopt, kAnyValue, serial ^ 1, matches);
    monitor->AddDriveEvent(std::nullopt, size + 512, kAnyValue, matches);

    test::LoopMount mounted(stick, image, place);
    if (!mounted.IsMounted()) return test::kNoMountNamespace;
    // The first check of a round comes seconds after the change.
    std::vector<int32_t> ids = matches->WaitFor(2, 60s);
    if (ids.size() < 2) return kNotMatched;
    // Any wrong match would come with the same check.
    ids = matches->WaitFor(3, 1s);
    std::sort(ids.begin(), ids.end());
    const int passed = ids == std::vector<int32_t>{byLabel, byAll} ? kPassed : kWrongMatches;
    mounted.Unmount();
    return passed;
  });
  if (result == test::kNoMountNamespace) GTEST_SKIP() << "the loop device could not be mounted";
  EXPECT_EQ(result, kPassed);
}

INSTANTIATE_TEST_SUITE_P(Images, DriveMonitorOnLoop, ::testing::ValuesIn(test::kStickImages),
                         [](const auto& instance) {
                           return std::string(instance.param.first.fileSystem);
                         });

}  // namespace
}  // namespace qv
