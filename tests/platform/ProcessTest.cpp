/*
 * Starts real programs and checks what they receive, print and return. The helpers point this
 * process's standard output at a scratch file, start the child, restore the output, wait for the
 * child and read the file back. Both ways of starting, by argument list and by shell command, go
 * through the same helper, which takes the start function as a parameter.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/Process.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::ScratchFolder;

// Runs a program with its standard output sent to a file; the output.
std::string OutputOf(const std::vector<std::string>& arguments, int& exitCode,
                     Win32Code (*start)(const std::vector<std::string>&,
                                        ProcessId&) = StartProcess) {
  const ScratchFolder scratch;
  const std::string outputFile = scratch / "out";
  // Text still buffered here must go out first, or a later flush could write it into the capture
  // file.
  std::fflush(stdout);
  const int savedOutput = dup(STDOUT_FILENO);
  const int file = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, STDOUT_FILENO);
  close(file);
  ProcessId process = 0;
  const Win32Code code = start(arguments, process);
  // The child has its own copy of the descriptor by now. Restoring ours before the checks keeps
  // their failure messages out of the captured file.
  dup2(savedOutput, STDOUT_FILENO);
  close(savedOutput);
  EXPECT_EQ(code, 0u);
  if (code != 0) return "";
  EXPECT_EQ(WaitForProcess(process, exitCode), 0u);
  return test::ReadFile(outputFile);
}

std::string OutputOf(const std::vector<std::string>& arguments) {
  int exitCode = -1;
  std::string output = OutputOf(arguments, exitCode);
  EXPECT_EQ(exitCode, 0);
  return output;
}

std::string ShellOutputOf(const std::string& command, int& exitCode) {
  // The lambda captures nothing, so it converts to the plain function pointer that OutputOf
  // expects; the command travels as the list's single element.
  return OutputOf({command}, exitCode,
                  [](const std::vector<std::string>& text, ProcessId& process) {
                    return StartUserShellCommand(text[0], process);
                  });
}

TEST(Process, ArgumentsArriveUnchanged) {
  const std::vector<std::string> arguments = {
      "two words", "it's", "\"quoted\"",  "$(touch pwned)", "`id`", "a;b|c&d",
      "*",         "",     "back\\slash", "new\nline",      "-n",
  };
  // printf repeats its format for each remaining argument, giving one bracketed line apiece. The
  // doubled backslash leaves the newline escape for printf to interpret.
  std::vector<std::string> command = {"/usr/bin/printf", "[%s]\\n"};
  std::string expected;
  for (const auto& argument : arguments) {
    command.push_back(argument);
    expected += "[" + argument + "]\n";
  }
  EXPECT_EQ(OutputOf(command), expected);
}

TEST(Process, ProgramsWithoutASlashAreFoundInPath) {
  EXPECT_EQ(OutputOf({"printf", "%s", "found"}), "found");
}

TEST(Process, StartFailuresAnswerWin32Codes) {
  ProcessId process = 0;
  EXPECT_EQ(StartProcess({"/nonexistent/program"}, process), 2u);
  EXPECT_EQ(StartProcess({"no-such-program-anywhere"}, process), 2u);
  EXPECT_EQ(StartProcess({}, process), kWin32InvalidParameter);
  // The explicit length keeps the embedded NUL, which a C argument string could not carry.
  EXPECT_EQ(StartProcess({"/usr/bin/printf", std::string("a\0b", 3)}, process),
            kWin32InvalidParameter);
}

TEST(Process, ExitCodesAndSignalsAreReported) {
  int exitCode = -1;
  ShellOutputOf("exit 7", exitCode);
  EXPECT_EQ(exitCode, 7);
  // A signal this process ignores is back to its default in the child.
  const auto previous = std::signal(SIGINT, SIG_IGN);
  // The shell expands $$ to its own process id and so kills itself; with SIGINT being 2, the
  // reported code is 130.
  ShellOutputOf("kill -INT $$", exitCode);
  std::signal(SIGINT, previous);
  EXPECT_EQ(exitCode, 128 + SIGINT);
}

TEST(Process, UserShellCommandsGetShellSyntax) {
  int exitCode = -1;
  EXPECT_EQ(ShellOutputOf("printf '%s|' \"$((1 + 2))\" 'a b'", exitCode), "3|a b|");
  EXPECT_EQ(exitCode, 0);
}

TEST(Process, OpenFilesAreNotPassedOn) {
  const ScratchFolder scratch;
  const int file = open((scratch / "open").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  // dup2 leaves close-on-exec off on the new descriptor, so 100 would reach the child unless
  // starting a process prevents it.
  ASSERT_EQ(dup2(file, 100), 100);
  close(file);
  const std::string descriptors = OutputOf({"/bin/ls", "/proc/self/fd"});
  close(100);
  EXPECT_EQ(descriptors.find("100"), std::string::npos) << descriptors;
  EXPECT_NE(descriptors.find("0\n1\n2\n"), std::string::npos) << descriptors;
}

}  // namespace
}  // namespace qv
