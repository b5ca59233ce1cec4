#include "service/UserAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

namespace qv {

bool ParseUid(const std::string& text, uint32_t& uid) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool UserCanListFolder(const std::string& folder, uint32_t uid) {
  // Everything the child needs is looked up here: after fork it makes only
  // calls that are safe in a copy of a threaded process.
  std::vector<char> text(16384);
  passwd account{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &account, text.data(), text.size(), &found) != 0 || !found) return false;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(account.pw_name, account.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(account.pw_name, account.pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<size_t>(count));
  const gid_t gid = account.pw_gid;
  const bool switchUser = geteuid() != uid;

  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (switchUser && (setgroups(groups.size(), groups.data()) != 0 ||
                       setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0))
      _exit(2);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qv
