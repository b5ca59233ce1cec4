#include "storage/local/TemporaryNames.h"

#include <sys/stat.h>

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "platform/Guid.h"
#include "platform/LongPaths.h"
#include "platform/Paths.h"

namespace qv {

std::string TemporaryDigits() {
  const std::array<uint8_t, 16> guid = NewGuid();
  uint64_t low = 0;
  for (int i = 7; i >= 0; --i) low = (low << 8) | guid[static_cast<size_t>(i)];
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIX64, low);
  return std::string(text, 8);
}

std::string FreeTemporaryName(const std::string& folder,
                              const std::function<std::string()>& digits) {
  // Two taken draws in a row come once in a trillion copies; eight mean the
  // folder is not what it should be.
  constexpr int kDraws = 8;
  for (int draw = 0; draw < kDraws; ++draw) {
    std::string name = JoinPath(folder, digits() + ".tmp");
    struct stat taken {};
    if (longpath::Lstat(name, taken) != 0) return name;
  }
  return {};
}

}  // namespace qv
