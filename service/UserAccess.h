// The users an event or a request speaks for, named by their uids.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The decimal uid text of an event's user; false when it is not one.
bool ParseUid(const std::string& text, uint32_t& uid);

}  // namespace qv
