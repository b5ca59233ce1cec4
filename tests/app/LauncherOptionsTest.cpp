// The options the launcher answers before the application starts.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Programs.h"

namespace {

// The shell merges the error stream into the output and appends the exit status, so one string
// holds both. The arguments stand outside the quotes and are split by the shell.
std::string RunLauncher(const std::string& arguments) {
  return qv::test::ToolOutput("'" QUELVAR_STAGE_DIR "/bin/quelvar' " + arguments +
                              " 2>&1; echo \"exit $?\"");
}

TEST(LauncherOptions, HelpVersionAndUnknownOptions) {
  const std::string usage =
      "Usage: quelvar [--help] [--version]\n"
      "Keeps folders alike.\n"
      "  --help     show this text\n"
      "  --version  show the version\n";
  EXPECT_EQ(RunLauncher("--help"), usage + "exit 0");
  EXPECT_EQ(RunLauncher("-h"), usage + "exit 0");
  EXPECT_EQ(RunLauncher("--version"), "Quelvar " QUELVAR_VERSION "\nexit 0");
  // The message comes first, then the usage, and the status is 2 instead of 0.
  EXPECT_EQ(RunLauncher("--frobnicate"),
            "quelvar: unknown option \"--frobnicate\"\n" + usage + "exit 2");
}

}  // namespace
