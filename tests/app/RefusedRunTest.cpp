// A run that is refused says why on standard error, whatever kind of
// location refused it and whether or not a terminal is attached: a location
// that lacks what its storage needs (a login, keys, a sign-in, a host), a
// server that refuses the folder or the login, a local folder that is gone,
// a job that does not exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/RunTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScriptedDavServer.h"
#include "tests/support/ScriptedFtpServer.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::test;

constexpr char kRefusedJob[] = "Refused";
constexpr char kIncomplete[] = "was not run: the location of its folder ";
constexpr char kTooFewFolders[] = "fewer than two of its folders are available";

// The run's exit status, with what it wrote to standard error.
int RunApart(const std::string& job, std::string& output, std::string& errors) {
  return RunProgramApart({QUELVAR_STAGE_DIR "/bin/quelvar", "-e", "-m", "-l", "-s", job}, output,
                         errors);
}

void ExpectRefusalOnStandardError(const std::string& job, const std::vector<std::string>& why) {
  std::string output, errors;
  EXPECT_EQ(RunApart(job, output, errors), 1) << output << errors;
  for (const std::string& part : why)
    EXPECT_NE(errors.find(part), std::string::npos)
        << "\"" << part << "\" on standard error:\n"
        << errors << "\nand standard output:\n"
        << output;
}

TEST(RefusedRun, AnIncompleteLocationOfEveryKindSaysWhichFolderOnStandardError) {
  const struct {
    const char* kind;
    const char* location;
  } cases[] = {
      {"SFTP without a login", "sftp://127.0.0.1/sync"},
      {"S3 without access keys", "https://bucket.s3.amazonaws.com/sync"},
      {"Azure without its key", "https://account.blob.core.windows.net/container"},
      {"OneDrive without a sign-in", "https://api.onedrive.com/sync"},
      {"Dropbox without a sign-in", "https://api.dropbox.com/sync"},
      {"Google Drive without a sign-in", "https://www.googleapis.com/sync"},
      {"Box without a sign-in", "https://api.box.com/sync"},
      {"the online backup without a login", "https://online.tolbrane.net/sync"},
      {"the storage server without its host", "cv:\\store"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const CommandLineRunHome at;
    at.MakeJob(kRefusedJob, c.location);
    ExpectRefusalOnStandardError(kRefusedJob, {"\"Refused\" ", kIncomplete});
  }
}

TEST(RefusedRun, AServerThatRefusesTheFolderOrTheLoginSaysSoOnStandardError) {
  {
    SCOPED_TRACE("WebDAV");
    const ScriptedDavServer dav("closed");
    if (!dav.Started()) GTEST_SKIP() << dav.SkipReason();
    const CommandLineRunHome at;
    at.MakeJob(kRefusedJob, dav.Address());
    ExpectRefusalOnStandardError(kRefusedJob, {"Cannot open http://127.0.0.1",
                                               kTooFewFolders});
  }
  {
    SCOPED_TRACE("FTP");
    const CommandLineRunHome at;
    const std::string served = at.home / "served";
    fs::create_directories(served + "/sync");
    const ScriptedFtpServer ftp(served, "exists");
    if (!ftp.Started()) GTEST_SKIP() << ftp.SkipReason();
    MakeServerJob(at.home.ConfigFolder(), kRefusedJob, at.local,
                  "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/sync", "C_CFTPLeg",
                  ScriptedFtpServer::kUser, "not the password");
    ExpectRefusalOnStandardError(kRefusedJob, {"Cannot open ftp://127.0.0.1", kTooFewFolders});
  }
}

// A third folder that the error rules leave out of the run, as its server
// refuses it, keeps neither of the others from running; the run fails.
TEST(RefusedRun, AFolderTheErrorRulesLeaveOutOfAJobOfThreeFailsTheRunOfTheOtherTwo) {
  const ScriptedDavServer dav("closed");
  if (!dav.Started()) GTEST_SKIP() << dav.SkipReason();
  const CommandLineRunHome at;
  const std::string second = at.home / "second";
  fs::create_directories(second);
  WriteFile(at.local + "/notes.txt", "notes\n");
  ASSERT_EQ(
      RunProgram({QUELVAR_NEW_JOB, "--log-to-file", kRefusedJob, at.local, second, dav.Address()}),
      0);
  std::string output, errors;
  EXPECT_EQ(RunApart(kRefusedJob, output, errors), 1) << output << errors;
  EXPECT_EQ(ReadFile(second + "/notes.txt"), "notes\n") << output << errors;
  EXPECT_NE(errors.find("Skipped by the error rules: Cannot open http://127.0.0.1"),
            std::string::npos)
      << errors;
  EXPECT_NE(output.find("0 conflicts, 1 errors"), std::string::npos) << output;
}

TEST(RefusedRun, AGoneLocalFolderOrAnUnknownJobSaysSoOnStandardError) {
  const CommandLineRunHome at;
  at.MakeJob(kRefusedJob, at.home / "other");
  ExpectRefusalOnStandardError(kRefusedJob, {kTooFewFolders});
  ExpectRefusalOnStandardError("No such job", {"There is no job named \"No such job\""});
}

// On a terminal the refusal is shown as well.
TEST(RefusedRun, OnATerminalTheRefusalIsShown) {
  if (!HasProgram("script")) GTEST_SKIP() << "no script(1) to give the run a terminal";
  const CommandLineRunHome at;
  at.MakeJob(kRefusedJob, "https://bucket.s3.amazonaws.com/sync");
  std::string output;
  EXPECT_EQ(RunProgramWithInput({"script", "-qec",
                                 std::string(QUELVAR_STAGE_DIR) + "/bin/quelvar -e -m -l -s " +
                                     kRefusedJob,
                                 "/dev/null"},
                                "", output),
            1)
      << output;
  EXPECT_NE(output.find(kIncomplete), std::string::npos) << output;
}

}  // namespace
