/*
 * Launches a program under another account and reports whether it really started. The parent does
 * the account lookup and builds the argument and environment arrays, then forks; the child only
 * changes its identity, redirects its streams and executes the program. An error number sent
 * through a pipe tells the parent which failure stopped the child, while an end of file means that
 * the program is running. A started child is then handed to the tracker.
 */
#include "service/UserStart.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/FileIdentity.h"
#include "service/ServiceLog.h"

namespace qv {
namespace {

// Sits directly above the three standard streams, so the child can close everything from 4 upwards
// with one call.
constexpr int kErrorPipe = 3;

// The pointers borrow the strings' storage, so `texts` must outlive them unchanged. The final null
// ends the list for execve.
std::vector<char*> PointersOf(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Only LANG is taken from the service's own environment; the rest comes from the account or is
// fixed.
std::vector<std::string> UserEnvironment(const passwd& account) {
  const char* lang = std::getenv("LANG");
  std::vector<std::string> environment = {
      std::string("HOME=") + account.pw_dir,
      std::string("USER=") + account.pw_name,
      std::string("LOGNAME=") + account.pw_name,
      std::string("SHELL=") + (account.pw_shell && *account.pw_shell ? account.pw_shell : "/bin/sh"),
      "PATH=/usr/local/bin:/usr/bin:/bin",
      std::string("LANG=") + (lang && *lang ? lang : "C.UTF-8"),
  };
  // The user's session folder, when it is really theirs.
  const std::string runtime = "/run/user/" + std::to_string(account.pw_uid);
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at this path is no directory here and both
  // variables are left out.
  if (lstat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == account.pw_uid) {
    environment.push_back("XDG_RUNTIME_DIR=" + runtime);
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
  }
  return environment;
}

// After fork in a threaded process: only async-signal-safe calls.
[[noreturn]] void BecomeUserAndRun(const passwd& account, const std::vector<gid_t>& groups,
                                   const char* program, char* const* argv, char* const* envp) {
  int failure = 0;
  const int null = open("/dev/null", O_RDWR);
  // Groups and gid change before the uid, because the process may no longer change them once it
  // has given up root. Setting real, effective and saved ids together leaves no old id to return
  // to. The chain stops at the first failure, so errno belongs to that step.
  if (setsid() < 0 || setgroups(groups.size(), groups.data()) != 0 ||
      setresgid(account.pw_gid, account.pw_gid, account.pw_gid) != 0 ||
      setresuid(account.pw_uid, account.pw_uid, account.pw_uid) != 0 || chdir("/") != 0 ||
      null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
    failure = errno;
  } else {
    // The descriptor is itself 0, 1 or 2 if that stream was closed in the parent, and then it must
    // stay open.
    if (null > 2) close(null);
    syscall(SYS_close_range, kErrorPipe + 1, ~0U, 0);
    execve(program, argv, envp);
    failure = errno;
  }
  (void)!write(kErrorPipe, &failure, sizeof failure);
  // _exit skips the exit handlers and stream buffers copied from the parent.
  _exit(127);
}

}  // namespace

uint32_t StartProgramAsUser(const std::string& account, const std::string& program,
                            const std::vector<std::string>& arguments, ProcessTracker& tracker) {
  // Everything is looked up before the fork.
  std::vector<char> text(16384);
  // The strings in `user` point into `text`, so that buffer must live until the fork.
  passwd user{};
  passwd* found = nullptr;
  if (getpwnam_r(account.c_str(), &user, text.data(), text.size(), &found) != 0 || !found)
    return ReportServiceError("getpwnam", ENOENT);
  std::vector<gid_t> groups;
  if (!GroupsOfAccount(user.pw_name, user.pw_gid, groups))
    return ReportServiceError("getgrouplist", EINVAL);
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = UserEnvironment(user);
  const std::vector<char*> argv = PointersOf(words);
  const std::vector<char*> envp = PointersOf(environment);

  // The child's failure to start comes back through a pipe that exec closes.
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) return ReportServiceError("pipe2", errno);
  const pid_t child = fork();
  if (child < 0) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    close(errors[0]);
    close(errors[1]);
    return ReportServiceError("fork", error);
  }
  if (child == 0) {
    close(errors[0]);
    // dup2 leaves the copy without close-on-exec, so the flag is set again below; without it the
    // parent's read would wait until the program ends.
    if (errors[1] != kErrorPipe) {
      dup2(errors[1], kErrorPipe);
      close(errors[1]);
    }
    fcntl(kErrorPipe, F_SETFD, FD_CLOEXEC);
    BecomeUserAndRun(user, groups, program.c_str(), argv.data(), envp.data());
  }
  // While the parent held its own write end, the read below would never see the end of file.
  close(errors[1]);
  int failure = 0;
  ssize_t got = 0;
  do got = read(errors[0], &failure, sizeof failure);
  while (got < 0 && errno == EINTR);
  close(errors[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    waitpid(child, nullptr, 0);
    return ReportServiceError("CreateProcessAsUser", failure);
  }
  // The child has not been reaped yet, so its pid cannot have passed to another process.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (pidfd < 0) {
    // Still reaped: nothing else waits for it.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return 0;
  }
  return tracker.AddProcess(child, pidfd) ? 0 : kTrackerFull;
}

}  // namespace qv
