/*
 * Looks up the effective user id in the password database and leaves `name` untouched when no
 * entry with a non-empty name is found.
 */
#include "platform/UserAccount.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace qv {

bool CurrentUserName(std::string& name) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !entry.pw_name || !entry.pw_name[0])
    return false;
  name = entry.pw_name;
  return true;
}

}  // namespace qv
