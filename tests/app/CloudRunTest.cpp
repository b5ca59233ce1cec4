// A local folder and a cloud folder (OneDrive, Dropbox, Box, Google Drive) of the fixture kept
// alike from the command line ("-e -m -l -s <job>"): the first run, changes
// on both sides, a run killed while it uploads, run again, and a token
// renewed in the middle of a run, saved sealed into the profile and used by
// the next run. No token shows in the output or the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "InstanceTestSupport.h"
#include "tests/app/LauncherProcess.h"
#include "tests/app/RunTestSupport.h"
#include "tests/support/CloudFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::test;

constexpr char kCloudJob[] = "Cloud";
constexpr char kAccess[] = "access-7f3a9c-of-the-run";
constexpr char kRefresh[] = "refresh-5b21e0-of-the-run";

struct Service {
  const char* name;
  const char* address;  // the location of the folder "sync"
  const char* legClass;
  bool storesRefreshToken;
  bool refreshesAtOpen = false;  // every run's open asks for a token
};

void PrintTo(const Service& service, std::ostream* out) { *out << service.name; }

class CloudRun : public testing::TestWithParam<Service> {
 protected:
  void SetUp() override {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
    if (!HasProgram("python3") || !HasProgram("openssl"))
      GTEST_SKIP() << "python3 and openssl run the cloud fixture";
    ASSERT_TRUE(cloud_.Started()) << cloud_.SkipReason();
    fs::create_directories(local_);
    fs::create_directories(served_ + "/sync");
    cloud_.Reset(served_);
    cloud_.Control(std::string("\"access_token\": \"") + kAccess + "\", \"refresh_token\": \"" +
                   kRefresh + "\"");
  }

  void MakeJob() {
    std::vector<std::pair<std::string, std::string>> tokens = {{"AccessToken", kAccess}};
    if (GetParam().storesRefreshToken) tokens.emplace_back("RefreshToken", kRefresh);
    MakeLegJob(home_.ConfigFolder(), kCloudJob, local_, GetParam().address, GetParam().legClass, {},
               tokens);
  }

  std::string Profile() const {
    return ReadFile(home_.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml");
  }
  std::string Log() const { return ReadFile(home_.ConfigFolder() + "/quelvar/_QUELVAR/default.log"); }

  void RunAndExpect(const Contents& expected) {
    std::string output;
    EXPECT_EQ(RunJob(kCloudJob, output), 0) << output << Log();
    EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
    EXPECT_TRUE(ContentsOf(served_ + "/sync") == expected)
        << Differences(ContentsOf(served_ + "/sync"), expected);
    for (const std::string& secret : {std::string(kAccess), std::string(kRefresh),
                                      std::string("renewed-"), std::string(CloudFixture::kClientSecret)}) {
      EXPECT_EQ(output.find(secret), std::string::npos) << secret;
      EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
      EXPECT_EQ(Profile().find(secret), std::string::npos) << secret;
    }
  }

  CloudFixture& cloud_ = TheCloudFixture();
  ScratchInstanceHome home_;
  std::string local_ = home_ / "local";
  std::string served_ = home_ / "served";
};

TEST_P(CloudRun, ALocalTreeAndACloudFolderBecomeAlike) {
  Contents expected = WriteTree(local_, {"", "a b", "a b/c+d", "100%", "\xC3\xA9t\xC3\xA9"}, 5);
  MakeJob();
  RunAndExpect(expected);
  WriteFile(local_ + "/a b/file 0.txt", "changed here");
  expected["a b/file 0.txt"] = "changed here";
  WriteFile(served_ + "/sync/100%/new on the service.txt", "from the service");
  expected["100%/new on the service.txt"] = "from the service";
  fs::remove(local_ + "/a b/file 1.txt");
  expected.erase("a b/file 1.txt");
  RunAndExpect(expected);
}

TEST_P(CloudRun, ARunKilledWhileItUploadsLosesNothingAndTheNextOneEndsIt) {
  const Contents expected = WriteBigFiles(local_);
  MakeJob();
  const pid_t run = StartLauncher(kCloudJob, home_ / "run output");
  ASSERT_TRUE(KillLauncherWhen(run, [&] { return BigFilesPlaced(served_ + "/sync", 3); }))
      << "the run ended before it could be killed";
  ExpectOnlyWholeFiles(ContentsOf(served_ + "/sync"), expected);
  EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
  RunAndExpect(expected);
}

TEST_P(CloudRun, ATokenRenewedMidRunIsSavedSealedAndUsedByTheNextRun) {
  if (!GetParam().storesRefreshToken) return;  // this service's tokens are never renewed
  Contents expected = WriteTree(local_, {"", "a"}, 4);
  MakeJob();
  const std::string before = Profile();
  // The token in use goes stale after a few requests of the run.
  cloud_.Control(R"("faults": [{"kind": "expire", "after": 5}])");
  RunAndExpect(expected);
  EXPECT_NE(Profile(), before) << "the renewed tokens were saved";
  // The first refresh token is spent: only the saved pair lets this run in.
  WriteFile(local_ + "/a/after renewal.txt", "second run");
  expected["a/after renewal.txt"] = "second run";
  RunAndExpect(expected);
  size_t renewals = 0;
  for (const CloudFixture::Recorded& request : cloud_.Requests())
    renewals += request.target.find("/token") != std::string::npos ? 1 : 0;
  // Beside the renewal, a service that refreshes at every open does so in each run.
  EXPECT_EQ(renewals, GetParam().refreshesAtOpen ? 3u : 1u)
      << "the second run used the saved token as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Services, CloudRun,
    testing::Values(Service{"OneDrive", "https://api.onedrive.com/sync", "C_CSkyDriveLeg", true},
                    Service{"Dropbox", "https://api.dropbox.com/sync", "C_CDropboxLeg", false},
                    Service{"Box", "https://api.box.com/sync", "C_CBoxStorageLeg", true},
                    Service{"GoogleDrive", "https://www.googleapis.com/sync", "C_CGoogleDocsLeg",
                            true, true}),
    [](const testing::TestParamInfo<Service>& which) { return std::string(which.param.name); });

}  // namespace
