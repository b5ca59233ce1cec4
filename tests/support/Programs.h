// Real programs run by tests, and children with a private mount namespace.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

// How long a program a test runs may take: one that hangs (a launcher whose
// run never ends) fails its test instead of holding up the whole binary.
inline constexpr std::chrono::seconds kProgramLimit{300};

// Exit status of a program run with an argument vector (looked up in PATH);
// -1 when it could not start or did not end normally. A program still
// running after `limit` is killed with all it started, and the test fails.
int RunProgram(std::vector<std::string> arguments, std::chrono::seconds limit = kProgramLimit);
// The same with `input` as the program's standard input; its standard output
// and error together go to `output`.
int RunProgramWithInput(std::vector<std::string> arguments, const std::string& input,
                        std::string& output, std::chrono::seconds limit = kProgramLimit);
// The same without input, its standard output and error apart.
int RunProgramApart(std::vector<std::string> arguments, std::string& output, std::string& errors,
                    std::chrono::seconds limit = kProgramLimit);
// The standard output of a shell command line, without its final line feed.
std::string ToolOutput(const std::string& command);
// Whether a program of that name is on PATH.
bool HasProgram(const std::string& name);

// The Python the set-up installs the test servers' packages for. A python3
// found first on PATH may be a version manager's shim: its packages differ,
// and each start through it costs seconds on a loaded machine.
inline constexpr char kPython[] = "/usr/bin/python3";

inline constexpr int kNoMountNamespace = 77;
// Runs body in a child process with a private mount namespace, so the test may
// mount file systems; the child's exit code, kNoMountNamespace when the system
// refuses such a namespace.
int RunWithPrivateMounts(const std::function<int()>& body);

}  // namespace qv::test
