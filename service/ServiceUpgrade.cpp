// "upgrade" and "post_upgrade": a new copy of the program takes the place of
// the installed one while the service is stopped, and the installed program,
// started anew, puts the service back and removes the copy.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/ErrorCodes.h"
#include "platform/FileCopy.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "service/ServiceControl.h"
#include "service/ServiceLog.h"
#include "service/ServicePaths.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr auto kSettleWait = 2000ms;
constexpr int kUpgraderEndWait = 30000;
// What copying a program over itself meets on the system the words come from.
constexpr uint32_t kSharingViolation = 32;

std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Decimal text; what is no number counts as 0.
long NumberOf(const std::u16string& word) {
  return std::strtol(Utf16ToUtf8(word).c_str(), nullptr, 10);
}

// Through a temporary file beside the target, so the installed program is
// whole at every moment, the old one or the new one.
uint32_t ReplaceProgram(const std::string& program, const std::string& target) {
  struct stat source {
  }, installed{};
  if (stat(program.c_str(), &source) != 0) return Win32ErrorFromErrno(errno);
  if (stat(target.c_str(), &installed) == 0 && source.st_dev == installed.st_dev &&
      source.st_ino == installed.st_ino)
    return kSharingViolation;
  const std::string temporary = target + ".upgrading";
  unlink(temporary.c_str());
  FileCopyOptions options;
  options.flush = true;
  if (const HRESULT copied = CopyFileToNew(program, temporary, options); copied != S_OK)
    return Win32CodeOf(copied);
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return Win32ErrorFromErrno(error);
  }
  return 0;
}

// Until the process has ended, or the wait is over.
void WaitForEnd(pid_t process) {
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, process, 0));
  if (handle < 0) return;  // ended already
  pollfd ended{handle, POLLIN, 0};
  while (poll(&ended, 1, kUpgraderEndWait) < 0 && errno == EINTR) {
  }
  close(handle);
}

}  // namespace

uint32_t UpgradeService(std::span<const std::u16string> words, ControlClock& clock,
                        const std::string& program, const std::string& target) {
  const bool reinstall = std::find(words.begin(), words.end(), u"no") == words.end();
  if (const uint32_t result = StopService(clock)) return result;
  clock.Sleep(kSettleWait);
  if (const uint32_t copied = ReplaceProgram(program, target)) {
    // The installed program is as it was: it serves on, and the copy stays.
    ReportServiceFailure("CopyFile", copied);
    StartService(clock);
    return copied;
  }
  ProcessId started = 0;
  if (const uint32_t result =
          StartProcess({target, "post_upgrade", FileNameOf(program),
                        std::to_string(CurrentProcessId()), reinstall ? "1" : "0"},
                       started)) {
    ReportServiceFailure("CreateProcess", result);
    return 1;
  }
  return 0;
}

uint32_t PostUpgradeService(std::span<const std::u16string> words, ControlClock& clock) {
  if (words.size() < 3) return 1;
  // Only a file beside this program, and never this program itself.
  const std::string name = Utf16ToUtf8(words[0]);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      GetModuleFolder() + name == GetModulePath()) {
    WriteServiceLog(LogType::kError, "The upgrading copy must be another file beside this program");
    return kWin32InvalidParameter;
  }
  const long process = NumberOf(words[1]);
  if (NumberOf(words[2]) != 0) {
    if (const uint32_t result = InstallService()) return result;
    if (const uint32_t result = StartService(clock)) return result;
  } else {
    DeleteService();
  }
  if (process > 0) WaitForEnd(static_cast<pid_t>(process));
  unlink((GetModuleFolder() + name).c_str());
  return 0;
}

}  // namespace qv
