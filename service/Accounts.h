// The accounts the service acts for: people's accounts, known by their uid
// in decimal (the "SID text"). Root and the system's own accounts (below
// UID_MIN of /etc/login.defs) are none of them.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// 0 and the uid text; 87 when the name is not a person's account.
uint32_t AccountNameToSid(const std::u16string& name, std::string& sid);
// 0 and the account name; 87 when the uid text is not a person's account.
uint32_t SidToAccountName(const std::string& sid, std::string& name);

}  // namespace qv
