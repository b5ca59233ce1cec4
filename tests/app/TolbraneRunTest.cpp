// A local folder and a folder of a Tolbrane account (the test service, its
// storage s3rver) kept alike from the command line ("-e -m -l -s <job>"): the
// first run, changes on both sides, and a run killed while it uploads, run
// again. The run finds the service by the client's own names, routed here;
// what the storage holds is read with rclone, apart from the client. Neither
// the password nor a session ID shows in the run's output or trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "InstanceTestSupport.h"
#include "net/tolbrane/TolbraneEngine.h"
#include "tests/app/LauncherProcess.h"
#include "tests/app/RunTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/TolbraneTestServer.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::test;

constexpr char kAccountJob[] = "Account";

class TolbraneRun : public testing::Test {
 protected:
  void SetUp() override {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
    if (!HasProgram("rclone")) GTEST_SKIP() << "rclone is not installed";
    if (!HasProgram(kPython)) GTEST_SKIP() << "python3 runs the test service";
    const qv::TolbraneSettings client;
    const auto& storage = client.storages[1];
    bucket_ = storage.bucket;
    server_ = std::make_unique<TolbraneTestServer>(
        "1", TolbraneTestServer::Names{client.serviceHost, storage.bucket, storage.accessKeyId});
    if (!server_->Started()) GTEST_SKIP() << server_->SkipReason();
    fs::create_directories(local_);
    // rclone reaches s3rver by its address, as its own account.
    for (const char* name : {"AWS_CA_BUNDLE", "SSL_CERT_FILE", "CURL_CA_BUNDLE"})
      home_.Set(name, std::nullopt);
    WriteFile(home_ / "rclone.conf", "");
    home_.Set("RCLONE_CONFIG", home_ / "rclone.conf");
    home_.Set("RCLONE_CA_CERT", server_->Store().CaFile());
    home_.Set("RCLONE_CONFIG_STORE_TYPE", "s3");
    home_.Set("RCLONE_CONFIG_STORE_PROVIDER", "Other");
    home_.Set("RCLONE_CONFIG_STORE_ACCESS_KEY_ID", S3TestServer::kStoreAccessKeyId);
    home_.Set("RCLONE_CONFIG_STORE_SECRET_ACCESS_KEY", S3TestServer::kStoreSecretKey);
    home_.Set("RCLONE_CONFIG_STORE_REGION", "us-east-1");
    home_.Set("RCLONE_CONFIG_STORE_FORCE_PATH_STYLE", "true");
    home_.Set("RCLONE_CONFIG_STORE_ENDPOINT",
              "https://127.0.0.1:" + std::to_string(server_->Store().Port()));
  }

  void TearDown() override {
    if (server_ && server_->Started()) {
      EXPECT_EQ(server_->Faults(), "");
    }
  }

  void MakeJob() {
    const qv::TolbraneSettings client;
    MakeServerJob(home_.ConfigFolder(), kAccountJob, local_,
                  "https://" + client.serviceHost + "/sync", "C_CTolbraneLeg",
                  TolbraneTestServer::kLogin, TolbraneTestServer::kPassword);
  }

  std::string Rclone(std::vector<std::string> words, const std::string& input = "") {
    words.insert(words.begin(), "rclone");
    std::string output;
    EXPECT_EQ(RunProgramWithInput(words, input, output), 0) << output;
    return output;
  }

  // The account's folder in the storage: the service keeps each account
  // below a top folder of its own, the only one the bucket holds.
  std::string Folder() {
    std::istringstream lines(
        Rclone({"lsf", "-R", "--files-only", "--fast-list", "store:" + bucket_}));
    std::string first;
    std::getline(lines, first);
    EXPECT_NE(first.find('/'), std::string::npos) << "the account has no folder in the storage";
    return "store:" + bucket_ + "/" + first.substr(0, first.find('/')) + "/sync";
  }

  // The files and folders of the account's folder, its state folder left out.
  Contents Stored() { return RcloneContentsOf(Folder(), home_ / "account copy"); }

  // The session IDs the service gave out so far, as the client sent them back.
  std::set<std::string> Sessions() const {
    static const std::regex session("<s>([0-9a-f]{32})</s>");
    std::set<std::string> sessions;
    for (const std::string& line : server_->Messages())
      for (std::sregex_iterator at(line.begin(), line.end(), session), end; at != end; ++at)
        sessions.insert((*at)[1]);
    return sessions;
  }

  void RunAndExpect(const Contents& expected) {
    std::string output;
    EXPECT_EQ(RunJob(kAccountJob, output), 0) << output << Log();
    EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
    const Contents stored = Stored();
    EXPECT_TRUE(stored == expected) << Differences(stored, expected);
    // Neither the password nor a session reaches the output or the trace.
    const std::set<std::string> sessions = Sessions();
    EXPECT_FALSE(sessions.empty()) << "the run opened no session";
    std::vector<std::string> secrets(sessions.begin(), sessions.end());
    secrets.push_back(TolbraneTestServer::kPassword);
    const std::string log = Log();
    for (const std::string& secret : secrets) {
      EXPECT_EQ(output.find(secret), std::string::npos) << secret;
      EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
  }

  std::string Log() const {
    return ReadFile(home_.ConfigFolder() + "/quelvar/_QUELVAR/default.log");
  }

  ScratchInstanceHome home_;
  std::string local_ = home_ / "local";
  std::string bucket_;
  std::unique_ptr<TolbraneTestServer> server_;
};

TEST_F(TolbraneRun, ALocalTreeAndAnAccountFolderBecomeAlike) {
  Contents expected = WriteTree(local_, {"", "a b", "a b/c+d", "100%", "\xC3\xA9t\xC3\xA9"}, 5);
  MakeJob();
  RunAndExpect(expected);
  WriteFile(local_ + "/a b/file 0.txt", "changed here");
  expected["a b/file 0.txt"] = "changed here";
  Rclone({"rcat", Folder() + "/100%/new in the account.txt"}, "from the service");
  expected["100%/new in the account.txt"] = "from the service";
  fs::remove(local_ + "/a b/file 1.txt");
  expected.erase("a b/file 1.txt");
  RunAndExpect(expected);
}

TEST_F(TolbraneRun, ARunKilledWhileItUploadsLeavesNoPartialFileAndTheNextOneEndsIt) {
  const Contents expected = WriteBigFiles(local_);
  MakeJob();
  // s3rver writes an object's bytes under the key's name as they come, and
  // its metadata beside them once they are all there: only then does the
  // object exist, as it does in S3 once the upload completed.
  const std::string data = server_->Store().DataFolder() + "/" + bucket_;
  const auto completed = [&](const fs::path& object) {
    const std::string name = object.filename().string();
    const std::string ending = "._S3rver_object";
    // A folder's marker is "<folder>/", kept as the ending alone.
    return name.size() > ending.size() && name.ends_with(ending) &&
           fs::exists(object.parent_path() /
                      (name.substr(0, name.size() - ending.size()) + "._S3rver_metadata.json"));
  };
  const pid_t run = StartLauncher(kAccountJob, home_ / "run output");
  ASSERT_TRUE(KillLauncherWhen(run, [&] {
    size_t placed = 0;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(data, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
      placed += entry->path().parent_path().filename() == "sync" && completed(entry->path());
    return placed >= 3;
  })) << "the run ended before it could be killed";
  const std::string folder = Folder();
  const fs::path stored = data + folder.substr(folder.find(':') + 1 + bucket_.size());
  Contents left = Stored();
  std::erase_if(left, [&](const auto& item) {
    return item.second != kFolderEntry && !completed(stored / (item.first + "._S3rver_object"));
  });
  EXPECT_GE(left.size(), 3u) << "the uploads completed before the kill are not found";
  ExpectOnlyWholeFiles(left, expected);
  EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
  RunAndExpect(expected);
}

}  // namespace
