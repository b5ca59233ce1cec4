// Whose rights a thread's file system calls are checked with. A program
// that runs as root but acts for a user (a watch on the user's folders)
// makes those calls as the user, so that the kernel refuses what the user
// may not see.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace qv {

struct FileIdentity {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // every group the account is a member of
};

// The account's groups, its own `gid` among them; false when the account
// database cannot list them.
bool GroupsOfAccount(const char* name, gid_t gid, std::vector<gid_t>& groups);

// The identity of the account with that uid; false for an unknown account.
bool LookUpFileIdentity(uid_t uid, FileIdentity& identity);

// While it lives, the file system calls of the calling thread alone are
// checked as `identity`'s: its file system uid and gid and its groups. The
// process's own identity, and that of every other thread, stay as they were.
class ScopedFileIdentity {
 public:
  explicit ScopedFileIdentity(const FileIdentity& identity);
  ~ScopedFileIdentity();
  ScopedFileIdentity(const ScopedFileIdentity&) = delete;
  ScopedFileIdentity& operator=(const ScopedFileIdentity&) = delete;

  // False when the thread could not take the identity (a program that is
  // not root acting for another account): nothing may be done for it then.
  bool Holds() const { return holds_; }

 private:
  bool holds_ = false;
  bool switched_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::vector<gid_t> groups_;
};

}  // namespace qv
