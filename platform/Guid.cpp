#include "platform/Guid.h"

#include <uuid/uuid.h>

#include <cstring>

namespace qv {

std::array<uint8_t, 16> NewGuid() {
  uuid_t generated;
  uuid_generate(generated);
  std::array<uint8_t, 16> guid;
  std::memcpy(guid.data(), generated, guid.size());
  return guid;
}

}  // namespace qv
