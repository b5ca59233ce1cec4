// A local folder and a folder of an S3 bucket (s3rver behind the signing
// front) kept alike from the command line ("-e -m -l -s <job>"): the first
// run, changes on both sides, and a run killed while it uploads, run again.
// What the bucket holds is read with rclone, apart from the client.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "InstanceTestSupport.h"
#include "framework/values/SecretText.h"
#include "tests/app/LauncherProcess.h"
#include "tests/app/RunTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/S3TestServer.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::test;

constexpr char kBucketJob[] = "Bucket";
constexpr char kBucket[] = "quelvar-run";

class S3Run : public testing::Test {
 protected:
  void SetUp() override {
    home_.Set("DISPLAY", std::nullopt);
    home_.Set("WAYLAND_DISPLAY", std::nullopt);
    if (!qv::test::HasProgram("rclone")) GTEST_SKIP() << "rclone is not installed";
    server_ = std::make_unique<S3TestServer>();
    if (!server_->Started()) GTEST_SKIP() << server_->SkipReason();
    fs::create_directories(local_);
    // rclone reaches the front by its address, with the test authority only.
    for (const char* name : {"AWS_CA_BUNDLE", "SSL_CERT_FILE", "CURL_CA_BUNDLE"})
      home_.Set(name, std::nullopt);
    WriteFile(home_ / "rclone.conf", "");
    home_.Set("RCLONE_CONFIG", home_ / "rclone.conf");
    home_.Set("RCLONE_CA_CERT", server_->CaFile());
    home_.Set("RCLONE_CONFIG_BUCKET_TYPE", "s3");
    home_.Set("RCLONE_CONFIG_BUCKET_PROVIDER", "Other");
    home_.Set("RCLONE_CONFIG_BUCKET_ACCESS_KEY_ID", S3TestServer::kAccessKeyId);
    home_.Set("RCLONE_CONFIG_BUCKET_SECRET_ACCESS_KEY", S3TestServer::kSecretKey);
    home_.Set("RCLONE_CONFIG_BUCKET_REGION", "us-east-1");
    home_.Set("RCLONE_CONFIG_BUCKET_FORCE_PATH_STYLE", "true");
    home_.Set("RCLONE_CONFIG_BUCKET_ENDPOINT",
              "https://127.0.0.1:" + std::to_string(server_->Port()));
  }

  void MakeJob() {
    std::string output;
    ASSERT_EQ(RunProgramWithInput({QUELVAR_NEW_JOB, "--log-to-file", kBucketJob, local_,
                                   std::string("https://") + kBucket + ".s3.amazonaws.com/sync"},
                                  "", output),
              0)
        << output;
    const std::string profile = home_.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml";
    std::string text = ReadFile(profile);
    const size_t leg = text.find("c=\"C_CAmazonS3Leg\">");
    ASSERT_NE(leg, std::string::npos) << text;
    // Both keys are stored sealed, as the location wizard stores them.
    std::string access, secret;
    ASSERT_TRUE(::SecretToStoredText(S3TestServer::kAccessKeyId, access));
    ASSERT_TRUE(::SecretToStoredText(S3TestServer::kSecretKey, secret));
    for (const auto& [key, value] : {std::pair{std::string("AccessKeyID"), access},
                                     std::pair{std::string("SecretAccessKeyQ"), secret}}) {
      const std::string empty = "<m k=\"" + key + "\" v=\"\"/>";
      const size_t member = text.find(empty, leg);
      ASSERT_NE(member, std::string::npos) << key << "\n" << text;
      text.replace(member, empty.size(), "<m k=\"" + key + "\" v=\"" + value + "\"/>");
    }
    WriteFile(profile, text);
  }

  std::string Rclone(std::vector<std::string> words, const std::string& input = "") {
    words.insert(words.begin(), "rclone");
    std::string output;
    EXPECT_EQ(RunProgramWithInput(words, input, output), 0) << output;
    return output;
  }

  // The files and folders of the bucket's folder, its state folder left out.
  Contents Bucket() {
    return RcloneContentsOf(std::string("bucket:") + kBucket + "/sync", home_ / "bucket copy");
  }

  void RunAndExpect(const Contents& expected) {
    std::string output;
    EXPECT_EQ(RunJob(kBucketJob, output), 0) << output << Log();
    EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
    const Contents stored = Bucket();
    EXPECT_TRUE(stored == expected) << Differences(stored, expected);
    // The secret reaches neither the output nor the trace.
    EXPECT_EQ(output.find(S3TestServer::kSecretKey), std::string::npos);
    EXPECT_EQ(Log().find(S3TestServer::kSecretKey), std::string::npos);
  }

  std::string Log() const {
    return ReadFile(home_.ConfigFolder() + "/quelvar/_QUELVAR/default.log");
  }

  ScratchInstanceHome home_;
  std::string local_ = home_ / "local";
  std::unique_ptr<S3TestServer> server_;
};

TEST_F(S3Run, ALocalTreeAndABucketFolderBecomeAlike) {
  Contents expected = WriteTree(local_, {"", "a b", "a b/c+d", "100%", "\xC3\xA9t\xC3\xA9"}, 5);
  MakeJob();
  RunAndExpect(expected);
  WriteFile(local_ + "/a b/file 0.txt", "changed here");
  expected["a b/file 0.txt"] = "changed here";
  Rclone({"rcat", std::string("bucket:") + kBucket + "/sync/100%/new in the bucket.txt"},
         "from the bucket");
  expected["100%/new in the bucket.txt"] = "from the bucket";
  fs::remove(local_ + "/a b/file 1.txt");
  expected.erase("a b/file 1.txt");
  RunAndExpect(expected);
}

TEST_F(S3Run, ARunKilledWhileItUploadsLeavesNoPartialObjectAndTheNextOneEndsIt) {
  const Contents expected = WriteBigFiles(local_);
  MakeJob();
  const std::string stored = server_->DataFolder() + "/" + kBucket + "/sync";
  const pid_t run = StartLauncher(kBucketJob, home_ / "run output");
  ASSERT_TRUE(KillLauncherWhen(run, [&] {
    size_t placed = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(stored, error))
      placed += entry.path().filename().string().ends_with("._S3rver_object") ? 1 : 0;
    return placed >= 3;
  })) << "the run ended before it could be killed";
  // An upload cut off is a multipart upload never completed: no object.
  ExpectOnlyWholeFiles(Bucket(), expected);
  EXPECT_TRUE(ContentsOf(local_) == expected) << Differences(ContentsOf(local_), expected);
  RunAndExpect(expected);
}

}  // namespace
