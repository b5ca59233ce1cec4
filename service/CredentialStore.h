// Each registered user's password, kept so the service can start the
// application as that user: one file "<uid>.user" (0600) in the data
// folder, sealed under the machine's random key "secret.key" there and
// bound to the uid, so a file put in another user's place does not open.
#pragma once

#include <functional>
#include <string>

#include "service/UserCredentials.h"

namespace qv {

using LogonCheck = std::function<uint32_t(const std::string& user, const std::u16string& password)>;

class CredentialStore final : public UserCredentials {
 public:
  explicit CredentialStore(LogonCheck logon);

  uint32_t AccountNameToSid(const std::u16string& name, std::string& sid) override;
  uint32_t VerifyLogon(const std::u16string& name, const std::u16string& password) override;
  uint32_t CheckCredentials(const std::u16string& name, const std::u16string& password,
                            std::string& sid) override;
  uint32_t StoreCredentials(const std::u16string& name, const std::u16string& password,
                            bool replace) override;
  uint32_t DeleteCredentials(const std::u16string& name) override;

  // The password stored for the uid text; 2 when there is none.
  uint32_t ReadStoredPassword(const std::string& sid, std::u16string& password);

 private:
  LogonCheck logon_;
};

std::string GetCredentialFilePath(const std::string& sid);
std::string GetMachineKeyPath();

}  // namespace qv
