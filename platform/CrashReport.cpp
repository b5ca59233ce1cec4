/*
 * Writes crash reports in two ways, from a fatal-signal handler and from an ordinary call with a
 * reason, which share the stack writer and the closing step that bounds the size. The handler
 * takes its path from a static buffer that must be filled before the handlers are installed. A
 * separate helper sorts files by the time of their last change.
 */
#include "platform/CrashReport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qv {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Of a reason, what a report keeps: its stack must fit beside it.
constexpr size_t kMostReasonBytes = 1024;
char g_pendingPath[4096];

void WriteText(int fd, const char* text, size_t most = kMostCrashReportBytes) {
  ssize_t ignored = write(fd, text, strnlen(text, most));
  (void)ignored;
}

void WriteStack(int fd) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  // Writes the symbol lines straight to the descriptor; backtrace_symbols would allocate its
  // result, and the heap may be what broke.
  backtrace_symbols_fd(frames, count, fd);
}

// A report that stayed empty (a full disk) is no report: it goes; one past
// the bound is cut there. Only calls a signal handler may make.
void CloseReport(int fd, const char* path) {
  struct stat status;
  const bool known = fstat(fd, &status) == 0;
  // The size is checked after writing because the length of the symbol lines is not known
  // beforehand.
  if (known && status.st_size > static_cast<off_t>(kMostCrashReportBytes)) {
    const int ignored = ftruncate(fd, static_cast<off_t>(kMostCrashReportBytes));
    (void)ignored;
  }
  close(fd);
  if (known && status.st_size == 0) unlink(path);
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
  // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link, and 0600 leaves
  // the report to its owner.
  const int fd = open(g_pendingPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    char line[128];
    snprintf(line, sizeof line, "signal %d (%s) at address %p\n", signal, strsignal(signal),
             info ? info->si_addr : nullptr);
    WriteText(fd, line);
    WriteStack(fd);
    CloseReport(fd, g_pendingPath);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  // The signal is blocked while its handler runs, so this one stays pending until the return and
  // then ends the process with the original signal as its cause.
  raise(signal);
}

}  // namespace

void InstallFatalSignalHandler(const std::string& reportPath) {
  snprintf(g_pendingPath, sizeof g_pendingPath, "%s", reportPath.c_str());
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  // SA_SIGINFO brings the fault address; SA_RESETHAND restores the default on entry, so the same
  // fault inside the handler ends the process instead of entering it again.
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

void RemoveFatalSignalHandler() {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  for (int signal : kFatalSignals) sigaction(signal, &fallback, nullptr);
}

bool WriteCrashReport(const std::string& path, const char* reason) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // With the reason cut at 1024 bytes and one more for the line break, at least 64511 of the 65536
  // bytes are left for the stack.
  WriteText(fd, reason, kMostReasonBytes);
  WriteText(fd, "\n");
  WriteStack(fd);
  CloseReport(fd, path.c_str());
  return true;
}

std::vector<std::string> FilesOldestFirst(const std::vector<std::string>& files) {
  std::vector<std::pair<timespec, std::string>> changed;
  for (const std::string& file : files) {
    struct stat status;
    // lstat judges a symbolic link by its own time, not its target's; a file that cannot be
    // examined drops out of the result.
    if (lstat(file.c_str(), &status) == 0) changed.emplace_back(status.st_mtim, file);
  }
  std::stable_sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) {
    // Nanoseconds decide only within the same second: 5 s 900 ns comes before 6 s 100 ns.
    return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec : a.first.tv_nsec < b.first.tv_nsec;
  });
  std::vector<std::string> oldestFirst;
  for (auto& [time, file] : changed) oldestFirst.push_back(std::move(file));
  return oldestFirst;
}

}  // namespace qv
