// An https address taken apart, for the clients that follow a service's
// redirect or upload address by hand.
#pragma once

#include <string>

namespace qv {

// The host and the path of an https address; false for any other scheme.
bool SplitHttpsAddress(const std::string& address, std::string& host, std::string& path);

}  // namespace qv
