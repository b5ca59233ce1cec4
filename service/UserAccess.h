// What a user could do, tried by the user: the service runs as root, which
// may read everything, and must not act for a user on what that user may
// not see.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Whether the user (a uid) may list the folder, tried in a short-lived child
// process with the user's identity and groups. False when the account is
// unknown or the child cannot be made.
bool UserCanListFolder(const std::string& folder, uint32_t uid);

// The decimal uid text of an event's user; false when it is not one.
bool ParseUid(const std::string& text, uint32_t& uid);

}  // namespace qv
