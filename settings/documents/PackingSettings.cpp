/*
 * Reads the ZPX packing password from the environment at each call, without caching it.
 */
#include "settings/documents/PackingSettings.h"

#include <cstdlib>

namespace qv {

std::string ZpxPackingPassword() {
  const char* configured = std::getenv(kZpxPackingPasswordVariable);
  return configured && *configured ? configured : kDefaultZpxPackingPassword;
}

}  // namespace qv
