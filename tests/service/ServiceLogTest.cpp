/*
 * Checks the exact lines the service log prints and the folders and paths the service works out
 * for itself. The log tests pass a callback to Logged, which returns what it wrote to standard
 * output. Tests that depend on environment variables set them through a scoped object first,
 * before calling the code that reads them.
 */
#include "service/ServiceLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/Text.h"
#include "service/ServicePaths.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

// GoogleTest allows one standard output capture at a time, so the callback must not call Logged
// again.
std::string Logged(const std::function<void()>& write) {
  testing::internal::CaptureStdout();
  write();
  return testing::internal::GetCapturedStdout();
}

// systemd sets INVOCATION_ID for the services it starts, so the test runs without it. Errors too
// are expected on standard output, with no level prefix.
TEST(ServiceLog, AConsoleRunPrintsEveryLine) {
  test::ScopedEnvironment invocation("INVOCATION_ID", std::nullopt);
  EXPECT_EQ(RegisterEventLogSource(), 1);
  EXPECT_EQ(Logged([] {
              WriteServiceLog(LogType::kSuccess, "Service %s successfully", "installed");
              WriteServiceLog(LogType::kInformation, "information");
              WriteServiceLog(LogType::kError, "error %d", 7);
            }),
            "Service installed successfully\ninformation\nerror 7\n");
}

// The limit leaves out the closing newline: one unit too many drops the b, yet the newline still
// follows.
TEST(ServiceLog, LinesAreCutAtTheirUnitLimitWithoutSplittingACharacter) {
  const std::string fits(kServiceLogLineUnits, 'a');
  EXPECT_EQ(Logged([&] { WriteServiceLog(LogType::kError, "%s", (fits + "b").c_str()); }),
            fits + "\n");
  // A pair of UTF-16 units that would end one past the limit is left out whole.
  const std::string head(kServiceLogLineUnits - 1, 'a');
  EXPECT_EQ(Logged([&] { WriteServiceLog(LogType::kError, "%s\U0001F600", head.c_str()); }),
            head + "\n");
  // Each é is one UTF-16 unit but two bytes in UTF-8, so a limit counted in bytes would cut this
  // line far too early.
  std::string wide;
  for (size_t i = 0; i < kServiceLogLineUnits + 40; ++i) wide += "é";
  const std::string line = Logged([&] { WriteServiceLog(LogType::kError, "%s", wide.c_str()); });
  // The extra one is the newline.
  EXPECT_EQ(Utf16Length(line), kServiceLogLineUnits + 1);
  EXPECT_TRUE(IsValidUtf8(line));
}

// Codes are printed in hexadecimal without leading zeros: 1326 is 5*256 + 2*16 + 14, hence 52e.
TEST(ServiceLog, AnErrorLineNamesTheFunctionAndTheSystemText) {
  uint32_t code = 0;
  EXPECT_EQ(Logged([&] { code = ReportServiceError("OpenService", ENOENT); }),
            "The function OpenService has done with error (2h): The system cannot find the file "
            "specified.\n");
  EXPECT_EQ(code, 2u);
  // A refused login, which has no system text, says so in words.
  EXPECT_EQ(Logged([&] { ReportServiceFailure("LogonUser", 1326); }),
            "The function LogonUser has done with error (52eh): The login was refused: the account "
            "name or the password is wrong\n");
}

// STATE_DIRECTORY may hold several folders separated by colons; the first is taken.
TEST(ServicePaths, TheDataFolderIsTheUnitsStateFolderMadePrivate) {
  test::ScratchFolder scratch;
  const std::string state = scratch / "state";
  test::ScopedEnvironment unit("STATE_DIRECTORY", state + ":" + (scratch / "other"));
  EXPECT_EQ(GetServiceDataFolder(), state + "/");
  struct stat info {};
  ASSERT_EQ(stat(state.c_str(), &info), 0);
  // The mask drops the file type bits but keeps the set-ID and sticky bits, so these must be clear
  // too.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // A slash already at the end must not be doubled.
  unit.Set(state + "/");
  EXPECT_EQ(GetServiceDataFolder(), state + "/");
}

// The folder ends with a slash, so names are appended directly.
TEST(ServicePaths, TheLauncherAndTheProgramNameComeFromTheProgramsPath) {
  EXPECT_EQ(GetModuleFolder().back(), '/');
  EXPECT_EQ(GetModulePath(), GetModuleFolder() + GetProgramName());
  EXPECT_EQ(GetGuiProgramPath(), GetModuleFolder() + "quelvar");
  EXPECT_GE(GetSharedPageSize(), 4096u);
}

}  // namespace
}  // namespace qv
