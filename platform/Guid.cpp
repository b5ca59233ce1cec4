#include "platform/Guid.h"

#include <uuid/uuid.h>

#include <cstring>

namespace qv {
std::array<uint8_t, 16> NewGuid() {
  uuid_t raw;
  uuid_generate(raw);
  std::array<uint8_t, 16> id;
  std::memcpy(id.data(), raw, id.size());
  return id;
}
}  // namespace qv
