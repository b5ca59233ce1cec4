// A local folder and a folder of an Azure Blob container on the cloud
// fixture kept alike from the command line ("-e -m -l -s <job>"): the first
// run, changes on both sides, and a run killed while it uploads, run again.
// Neither the shared key nor a signature shows in the output or the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "InstanceTestSupport.h"
#include "tests/app/LauncherProcess.h"
#include "tests/app/RunTestSupport.h"
#include "tests/support/CloudFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::test;

constexpr char kBlobsJob[] = "Blobs";
// The fixture's key of the account "quelvar".
constexpr char kKey[] = "dGhlIGZpeHR1cmUncyBzaGFyZWQga2V5IG9mIHF1ZWx2YXIh";

class AzureRun : public testing::Test {
 protected:
  void SetUp() override {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
    if (!HasProgram(kPython) || !HasProgram("openssl"))
      GTEST_SKIP() << "python3 and openssl run the cloud fixture";
    ASSERT_TRUE(cloud_.Started()) << cloud_.SkipReason();
    fs::create_directories(local_);
    fs::create_directories(served_);
    cloud_.Reset(served_);
  }

  void MakeJob() {
    MakeLegJob(home_.ConfigFolder(), kBlobsJob, local_,
               "https://quelvar.blob.core.windows.net/box/sync", "C_CWindowsAzureX", {},
               {{"SharedKey", kKey}});
  }

  std::string Log() const {
    return ReadFile(home_.ConfigFolder() + "/quelvar/_QUELVAR/default.log");
  }
  std::string Profile() const {
    return ReadFile(home_.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml");
  }

  void RunAndExpect(const Contents& expected) {
    std::string output;
    EXPECT_EQ(RunJob(kBlobsJob, output), 0) << output << Log();
    EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
    EXPECT_TRUE(ContentsOf(Container()) == expected)
        << Differences(ContentsOf(Container()), expected);
    for (const std::string& secret : {std::string(kKey), std::string("SharedKey quelvar:")}) {
      EXPECT_EQ(output.find(secret), std::string::npos) << secret;
      EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(Profile().find(kKey), std::string::npos) << "the key is stored sealed";
  }

  // The job's folder "sync" in the container "box".
  std::string Container() const { return served_ + "/box/sync"; }

  CloudFixture& cloud_ = TheCloudFixture();
  ScratchInstanceHome home_;
  std::string local_ = home_ / "local";
  std::string served_ = home_ / "served";
};

TEST_F(AzureRun, ALocalTreeAndABlobFolderBecomeAlike) {
  Contents expected = WriteTree(local_, {"", "a b", "a b/c+d", "100%", "\xC3\xA9t\xC3\xA9"}, 5);
  fs::create_directories(local_ + "/empty");
  expected["empty"] = kFolderEntry;
  MakeJob();
  RunAndExpect(expected);
  WriteFile(local_ + "/a b/file 0.txt", "changed here");
  expected["a b/file 0.txt"] = "changed here";
  WriteFile(Container() + "/100%/new in the container.txt", "from the container");
  expected["100%/new in the container.txt"] = "from the container";
  fs::remove(local_ + "/a b/file 1.txt");
  expected.erase("a b/file 1.txt");
  RunAndExpect(expected);
}

TEST_F(AzureRun, ARunKilledWhileItUploadsLeavesNoPartialBlobAndTheNextOneEndsIt) {
  const Contents expected = WriteBigFiles(local_);
  MakeJob();
  const pid_t run = StartLauncher(kBlobsJob, home_ / "run output");
  ASSERT_TRUE(KillLauncherWhen(run, [&] { return BigFilesPlaced(Container(), 3); }))
      << "the run ended before it could be killed";
  // Staged blocks are no blob: only whole files stand under their names.
  ExpectOnlyWholeFiles(ContentsOf(Container()), expected);
  EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
  RunAndExpect(expected);
}

}  // namespace
