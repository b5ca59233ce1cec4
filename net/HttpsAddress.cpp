/*
 * Cuts an https address by position into the host to connect to, with any port, and the path to
 * ask for.
 */
#include "net/HttpsAddress.h"

namespace qv {

bool SplitHttpsAddress(const std::string& address, std::string& host, std::string& path) {
  if (!address.starts_with("https://")) return false;
  const size_t slash = address.find('/', 8);
  host = address.substr(8, slash == std::string::npos ? std::string::npos : slash - 8);
  path = slash == std::string::npos ? "/" : address.substr(slash);
  return !host.empty() && host.find_first_of("@ ") == std::string::npos;
}

}  // namespace qv
