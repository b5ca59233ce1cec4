// The launcher run as a process of its own, the way a system task runs a
// job, with a time limit on every run and SIGKILL for the runs a test cuts
// short.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// Starts "quelvar -e -m -l -s <job>" (with `showMessages`, "-e -l -s <job>",
// which shows the messages); its output goes to the end of `outputPath`.
// `inChild` runs in the child just before the launcher starts.
pid_t StartLauncher(const std::string& job, const std::string& outputPath,
                    const std::function<void()>& inChild = {}, bool showMessages = false);

// The same start, "quelvar -e -m -l -s <job>", with `environment` ("NAME=value"
// each) instead of this process's: threads that run jobs of homes of their
// own side by side start each its launcher in its home.
pid_t StartLauncherIn(const std::vector<std::string>& environment, const std::string& job,
                      const std::string& outputPath);

// The exit status of the process; nullopt when it did not end by itself
// within `limit` (it is killed then) or ended by a signal.
std::optional<int> WaitForLauncher(pid_t pid, std::chrono::milliseconds limit);

// Kills the process with SIGKILL the moment `due` holds; false when it
// ended before, or when `due` did not hold within `limit` (killed then too).
bool KillLauncherWhen(pid_t pid, const std::function<bool()>& due,
                      std::chrono::milliseconds limit = std::chrono::minutes(2));

// Kills the process with SIGKILL at `due`; false when it ended before.
bool KillLauncherAt(pid_t pid, std::chrono::steady_clock::time_point due);

}  // namespace qv::test
