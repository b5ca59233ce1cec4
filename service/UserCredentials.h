// What the request server asks of the accounts and their stored passwords.
// An account's "SID text" is its uid in decimal.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

inline constexpr uint32_t kNoStoredCredentials = 2;
inline constexpr uint32_t kPasswordDiffers = 86;
inline constexpr uint32_t kNotAUserAccount = 87;

class UserCredentials {
 public:
  virtual ~UserCredentials() = default;
  // 0 and the uid text; kNotAUserAccount for a name that is no person's
  // account (none, root or a system account).
  virtual uint32_t AccountNameToSid(const std::u16string& name, std::string& sid) = 0;
  // The system's own check of the password, as at each start of the application.
  virtual uint32_t VerifyLogon(const std::u16string& name, const std::u16string& password) = 0;
  // 0 and the uid text; kNoStoredCredentials, kPasswordDiffers or a system error.
  virtual uint32_t CheckCredentials(const std::u16string& name, const std::u16string& password,
                                    std::string& sid) = 0;
  // 0 also when the same password is stored; 5 when another one is and
  // replacing is not allowed.
  virtual uint32_t StoreCredentials(const std::u16string& name, const std::u16string& password,
                                    bool replace) = 0;
  virtual uint32_t DeleteCredentials(const std::u16string& name) = 0;
};

}  // namespace qv
