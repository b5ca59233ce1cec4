// The program does not start unless the file of "en" loads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>

#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchHome.h"

extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

// Runs the launcher of a copy of the staged application in the folder, in a
// scratch home, minimised; a start that gets to its loop is ended after ten
// seconds with SIGTERM, which ends it in order; one still there 30 seconds
// later is killed, and its status fails the test. A start that fails ends by
// itself before: a loaded machine must not end it before its checks ran.
ProgramRun RunCopiedApplication(const test::ScratchApplicationFolder& folder) {
  const test::ScratchHome home;
  // Its own runtime folder, so that no other test's running copy takes this
  // start over as a second instance.
  const fs::path runtime = folder.Root() / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const test::ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.string());
  const fs::path bin = folder.Root() / "bin";
  fs::create_directories(bin);
  for (const char* name : {"quelvar", "libquelvar.so"})
    fs::copy_file(fs::path(QUELVAR_STAGE_DIR) / "bin" / name, bin / name);
  const std::string launcher = (bin / "quelvar").string();
  const std::string output = (folder.Root() / "output.txt").string();
  const std::string errors = (folder.Root() / "errors.txt").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string shell = "/bin/sh",
              script =
                  "\"$0\" -m & p=$!; i=0; while kill -0 $p 2>/dev/null && [ $i -lt 100 ]; do "
                  "sleep 0.1; i=$((i+1)); done; kill -TERM $p 2>/dev/null; i=0; while kill -0 $p "
                  "2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; "
                  "kill -KILL $p 2>/dev/null; wait $p";
  char* argv[] = {shell.data(), const_cast<char*>("-c"), script.data(),
                  const_cast<char*>(launcher.c_str()), nullptr};
  pid_t pid = 0;
  ProgramRun run;
  const int spawned = posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.exitCode = WEXITSTATUS(status);
  run.output = test::ReadFile(output);
  run.errors = test::ReadFile(errors);
  return run;
}

// As the start-up's message box writes it without a display.
const std::string kFatal =
    "Quelvar: Fatal error when reading en.xlf file from \"Languages\" folder.\n";

struct StartCase {
  const char* name;
  std::optional<std::string> english;  // the content of en.xlf, if any
  bool german;                         // a good de.xlf beside it
  const char* why;                     // after "<folder>/Languages/en.xlf: "
};

// The fatal line, then the file and why it did not load.
TEST(LanguageStartTest, WithoutALoadingEnglishFileTheStartEndsTellingWhy) {
  const StartCase cases[] = {
      {"no language folder", std::nullopt, false, "there is no such file"},
      {"no English file", std::nullopt, true, "there is no such file"},
      {"English file not well-formed", "<xliff><file", true,
       "Couldn't find end of Start Tag file, line 1"},
      {"English file not UTF-8",
       test::XliffDocument("en", "en",
                           "<trans-unit id=\"k\"><source>\xC3\x28</source></trans-unit>"),
       false, "Input is not proper UTF-8, indicate encoding ! Bytes: 0xC3 0x28 0x3C 0x2F, line 3"},
      {"English file without languages", "<xliff><file><body/></file></xliff>", false,
       "the document lacks its \"file\", languages or \"body\""},
      {"English file with an invalid item",
       test::XliffDocument("en", "en", R"(<trans-unit id="k"><source><x/></source></trans-unit>)"),
       false, "Error of localization item initialization k"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchApplicationFolder folder;
    if (c.english) folder.AddLanguageFile("en.xlf", *c.english);
    if (c.german) folder.AddFixture("de.xlf", "de.xlf");
    const ProgramRun run = RunCopiedApplication(folder);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.errors, kFatal + (folder.Languages() / "en.xlf").string() + ": " + c.why + "\n");
    EXPECT_EQ(run.output, "");
  }
}

TEST(LanguageStartTest, TheShippedEnglishFileLetsTheProgramStart) {
  test::ScratchApplicationFolder folder;
  fs::create_directories(folder.Languages());
  fs::copy_file(fs::path(QUELVAR_STAGE_DIR) / "Languages" / "en.xlf",
                folder.Languages() / "en.xlf");
  const ProgramRun run = RunCopiedApplication(folder);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace qv
