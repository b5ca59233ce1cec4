/*
 * Translates account names to uid texts and back through the system's account database. Both
 * directions apply the same lower limit on the uid and answer with one code for whatever they
 * refuse, so a caller cannot tell an unknown account from a system one.
 */
#include "service/Accounts.h"

#include <pwd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Text.h"
#include "service/UserAccess.h"
#include "service/UserCredentials.h"

namespace qv {
namespace {

constexpr uint32_t kDefaultUidMin = 1000;

uint32_t FirstPersonUid() {
  std::ifstream definitions("/etc/login.defs");
  std::string line;
  while (std::getline(definitions, line)) {
    std::istringstream words(line);
    std::string key;
    uint32_t value = 0;
    // The first UID_MIN with a readable number wins; a commented "#UID_MIN" is a different word
    // and does not match.
    if (words >> key && key == "UID_MIN" && words >> value) return value;
  }
  return kDefaultUidMin;
}

bool IsPersonsUid(uint32_t uid) { return uid != 0 && uid >= FirstPersonUid(); }

}  // namespace

uint32_t AccountNameToSid(const std::u16string& name, std::string& sid) {
  const std::string narrow = Utf16ToUtf8(name);
  std::vector<char> text(16384);
  passwd account{};
  passwd* found = nullptr;
  // getpwnam_r also returns 0 for an unknown name and then leaves found null, so both are tested.
  if (narrow.empty() || getpwnam_r(narrow.c_str(), &account, text.data(), text.size(), &found) != 0 ||
      !found || !IsPersonsUid(account.pw_uid))
    return kNotAUserAccount;
  sid = std::to_string(account.pw_uid);
  return 0;
}

uint32_t SidToAccountName(const std::string& sid, std::string& name) {
  uint32_t uid = 0;
  std::vector<char> text(16384);
  passwd account{};
  passwd* found = nullptr;
  if (!ParseUid(sid, uid) || getpwuid_r(uid, &account, text.data(), text.size(), &found) != 0 ||
      !found || !IsPersonsUid(uid))
    return kNotAUserAccount;
  name = account.pw_name;
  return 0;
}

}  // namespace qv
