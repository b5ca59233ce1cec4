// The system's own check of a user's password and account, through PAM
// under the service name "brindlevane", as every start of the application
// as that user repeats it.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

inline constexpr const char* kPamService = "brindlevane";

inline constexpr uint32_t kLogonFailure = 1326;
inline constexpr uint32_t kLogonOther = 1327;
inline constexpr uint32_t kPasswordExpired = 1793;
inline constexpr uint32_t kPasswordMustChange = 1907;

// 0, or one of the codes above.
uint32_t VerifyPamLogon(const std::string& user, const std::u16string& password);

}  // namespace qv
