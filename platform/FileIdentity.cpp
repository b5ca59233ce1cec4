#include "platform/FileIdentity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qv {
namespace {

// setfsuid and setfsgid answer the current value when given one they refuse.
constexpr uid_t kQueryId = static_cast<uid_t>(-1);

uid_t CurrentFsUid() { return static_cast<uid_t>(setfsuid(kQueryId)); }
gid_t CurrentFsGid() { return static_cast<gid_t>(setfsgid(kQueryId)); }

// The raw call changes the calling thread alone; the C library's setgroups
// changes every thread of the process.
bool SetThreadGroups(const std::vector<gid_t>& groups) {
  return syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

}  // namespace

bool GroupsOfAccount(const char* name, gid_t gid, std::vector<gid_t>& groups) {
  int count = 64;
  groups.assign(static_cast<size_t>(count), 0);
  if (getgrouplist(name, gid, groups.data(), &count) < 0) {
    // The count is now the number there is room wanted for.
    groups.assign(static_cast<size_t>(count), 0);
    if (getgrouplist(name, gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<size_t>(count));
  return true;
}

bool LookUpFileIdentity(uid_t uid, FileIdentity& identity) {
  std::vector<char> text(16384);
  passwd account{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &account, text.data(), text.size(), &found) != 0 || !found) return false;
  identity.uid = account.pw_uid;
  identity.gid = account.pw_gid;
  return GroupsOfAccount(account.pw_name, account.pw_gid, identity.groups);
}

ScopedFileIdentity::ScopedFileIdentity(const FileIdentity& identity)
    : uid_(CurrentFsUid()), gid_(CurrentFsGid()) {
  if (identity.uid == uid_ && identity.gid == gid_) {
    holds_ = true;
    return;
  }
  const int count = getgroups(0, nullptr);
  if (count < 0) return;
  groups_.resize(static_cast<size_t>(count));
  if (getgroups(count, groups_.data()) != count || !SetThreadGroups(identity.groups)) return;
  switched_ = true;
  setfsgid(identity.gid);
  setfsuid(identity.uid);
  holds_ = CurrentFsGid() == identity.gid && CurrentFsUid() == identity.uid;
}

ScopedFileIdentity::~ScopedFileIdentity() {
  if (!switched_) return;
  setfsuid(uid_);
  setfsgid(gid_);
  SetThreadGroups(groups_);
}

}  // namespace qv
