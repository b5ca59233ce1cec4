/*
 * Builds the two folders and the image in the parent, then mounts the image and runs the job in a
 * child, so that the mount stays out of the parent's view. The child's result comes back as a
 * status: kNoMountNamespace becomes a skip, 0 a pass and anything else a failure. Skips and failed
 * assertions return from this function only, so a calling test carries on after it.
 */
#include "tests/engine/VolumeRunSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "framework/errors/ErrorReporting.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

// A child that did not come back in time ends by SIGALRM.
constexpr unsigned kChildSeconds = 180;

}  // namespace

void OnVolumeFolder(const LoopImage& kind, const std::function<bool(const std::string&)>& make,
                    const std::function<void(FolderRun&)>& checks) {
  if (const std::string reason = LoopMountSkipReason(kind); !reason.empty())
    GTEST_SKIP() << "no " << kind.fileSystem << " folder here: " << reason;
  ScratchFolder scratch;
  // R is a folder on the volume, as a job's folder on a stick would be.
  const std::string image = scratch / "volume.img", left = scratch / "L",
                    mount = scratch / "volume", right = mount + "/R";
  std::filesystem::create_directories(left);
  std::filesystem::create_directories(mount);
  ASSERT_TRUE(make(image));
  const int status = RunWithPrivateMounts([&] {
    // The alarm is set inside the child, so a hanging mount or job ends the child and not the test
    // program.
    alarm(kChildSeconds);
    if (!MountOnLoop(image, mount)) return kNoMountNamespace;
    std::filesystem::create_directories(right);
    {
      EnglishTexts texts;
      ScopedErrorContext errors;
      FolderRun run({left, right});
      run.IgnoreWarnings();
      checks(run);
      EXPECT_FALSE(errors.HasError()) << testing::PrintToString(errors.ErrorTexts());
    }
    // The block above has ended the job by now; files it still held open would keep the volume
    // busy.
    Unmount(mount);
    // Failures recorded in the child's memory do not reach the parent, so they are reduced to an
    // exit status.
    return testing::Test::HasFailure() ? 1 : 0;
  });
  if (status == kNoMountNamespace)
    GTEST_SKIP() << "the " << kind.fileSystem << " image could not be mounted here";
  EXPECT_EQ(status, 0) << "the run on the " << kind.fileSystem
                       << " folder failed (its failures are printed above)";
}

}  // namespace qv::test
