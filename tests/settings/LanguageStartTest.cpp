// The program does not start unless the file of "en" loads.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

#include <optional>
#include <sstream>

#include "tests/support/LocTestSupport.h"

extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

std::string FileText(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

// Runs the launcher of a copy of the staged application in the folder.
ProgramRun RunCopiedApplication(const test::ScratchApplicationFolder& folder) {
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
  char* argv[] = {const_cast<char*>(launcher.c_str()), nullptr};
  pid_t pid = 0;
  ProgramRun run;
  const int spawned = posix_spawn(&pid, launcher.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.exitCode = WEXITSTATUS(status);
  run.output = FileText(output);
  run.errors = FileText(errors);
  return run;
}

constexpr const char* kFatal = "Fatal error when reading en.xlf file from \"Languages\" folder.\n";

struct StartCase {
  const char* name;
  std::optional<std::string> english;  // the content of en.xlf, if any
  bool german;                         // a good de.xlf beside it
};

TEST(LanguageStartTest, WithoutALoadingEnglishFileTheStartEnds) {
  const StartCase cases[] = {
      {"no language folder", std::nullopt, false},
      {"no English file", std::nullopt, true},
      {"English file not well-formed", "<xliff><file", true},
      {"English file with an invalid item",
       test::XliffDocument("en", "en", R"(<trans-unit id="k"><source><x/></source></trans-unit>)"),
       false},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchApplicationFolder folder;
    if (c.english) folder.AddLanguageFile("en.xlf", *c.english);
    if (c.german) folder.AddFixture("de.xlf", "de.xlf");
    const ProgramRun run = RunCopiedApplication(folder);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.errors, kFatal);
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
  EXPECT_TRUE(run.output.starts_with("Quelvar ")) << run.output;
}

}  // namespace
}  // namespace qv
