/*
 * Runs real commands through RunCommandLine and checks which arguments arrive and whether a shell
 * took part. ArgumentHelper writes a small script that records its arguments; Run starts it, waits
 * for it to end and only then reads the record, since a started process may still be writing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/system/SystemProcesses.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Files.h"

namespace {

using qv::test::ScratchFolder;

// A helper program that writes each argument it got, in brackets, to a file.
class ArgumentHelper {
 public:
  explicit ArgumentHelper(const std::string& name) : program_(scratch_ / name) {
    mkdir((scratch_ / "my tools").c_str(), 0755);
    // The shell's printf repeats its format for each argument, so "a" and an empty argument give
    // "[a][]".
    qv::test::WriteFile(program_, "#!/bin/sh\nprintf '[%s]' \"$@\" > '" + output() + "'\n");
    chmod(program_.c_str(), 0755);
  }
  const std::string& program() const { return program_; }
  std::string output() const { return scratch_ / "arguments"; }
  std::string scratch(const std::string& name) const { return scratch_ / name; }

  // Runs the command and answers what the helper got.
  std::string Run(const std::string& command) const {
    // Removes the record of an earlier run, which could otherwise pass for this one's.
    unlink(output().c_str());
    qv::ProcessId process = 0;
    const qv::Win32Code code = RunCommandLine(command, process);
    EXPECT_EQ(code, 0u) << command;
    // Nothing was started, so there is no process to wait for.
    if (code != 0) return "";
    int exitCode = -1;
    EXPECT_EQ(qv::WaitForProcess(process, exitCode), 0u);
    EXPECT_EQ(exitCode, 0) << command;
    return qv::test::ReadFile(output());
  }

 private:
  // Must stay declared before program_: members are initialized in declaration order, and program_
  // is built from this one.
  ScratchFolder scratch_;
  std::string program_;
};

TEST(SystemProcesses, AnExeProgramGetsItsArgumentsWithoutAShell) {
  const ArgumentHelper helper("my tools/show args.exe");
  const std::string marker = helper.scratch("pwned");
  // Runs of blanks separate arguments and trailing ones add none. A quote inside a word, as in
  // a"b, stays literal, and "" yields an empty argument.
  const std::string command = "  \"" + helper.program() + "\" plain  \"two words\" \"$(touch " +
                              marker + ")\" it's a\"b $HOME `id` a;b|c \"\"  ";
  EXPECT_EQ(helper.Run(command),
            "[plain][two words][$(touch " + marker + ")][it's][a\"b][$HOME][`id`][a;b|c][]");
  struct stat info {};
  // The marker would exist only if something had executed the $(touch ...) text.
  EXPECT_NE(stat(marker.c_str(), &info), 0);
}

// Only the extension "exe" (first three characters, any case) starts the
// program directly; the shell expands $HOME in any other command.
TEST(SystemProcesses, TheExtensionDecidesBetweenDirectStartAndShell) {
  const std::string home = getenv("HOME");
  // Only the last extension counts: "show.exe.sh" goes to the shell, while "show.Exe1" starts
  // directly.
  struct Case {
    const char* name;
    bool direct;
  } cases[] = {
      {"show.exe", true}, {"SHOW.EXE", true}, {"show.Exe1", true},    {"show.sh", false},
      {"show", false},    {"show.ex", false}, {"show.exe.sh", false},
  };
  for (const auto& c : cases) {
    const ArgumentHelper helper(c.name);
    EXPECT_EQ(helper.Run(helper.program() + " $HOME"), c.direct ? "[$HOME]" : "[" + home + "]")
        << c.name;
  }
}

TEST(SystemProcesses, UserCommandsKeepShellSyntax) {
  const ScratchFolder scratch;
  const std::string output = scratch / "out";
  qv::ProcessId process = 0;
  // The pipe and redirection need a shell. The lone double quote stands inside single quotes and
  // must not be reported as unclosed.
  ASSERT_EQ(RunCommandLine("printf 'a \"b' | tr a x > '" + output + "'", process), 0u);
  int exitCode = -1;
  ASSERT_EQ(qv::WaitForProcess(process, exitCode), 0u);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(qv::test::ReadFile(output), "x \"b");
}

TEST(SystemProcesses, UnclosedQuotesAndMissingProgramsStartNothing) {
  const ScratchFolder scratch;
  const std::string marker = scratch / "started";
  // An open quote is refused whether it belongs to the program or to a later argument. For the
  // missing programs, code 2 is file not found.
  struct Case {
    std::string command;
    qv::Win32Code code;
  } cases[] = {
      {"\"/bin/touch " + marker, kCommandQuoteNotClosed},
      {"\"/bin/touch.exe\" " + marker + " \"more", kCommandQuoteNotClosed},
      {"/bin/touch.exe " + marker, 2},
      {"\"" + scratch.Path() + "/no such.exe\" " + marker, 2},
  };
  for (const auto& c : cases) {
    qv::ProcessId process = 0;
    EXPECT_EQ(RunCommandLine(c.command, process), c.code) << c.command;
  }
  struct stat info {};
  EXPECT_NE(stat(marker.c_str(), &info), 0);
}

}  // namespace
