#include "storage/local/TemporaryNames.h"

#include <sys/stat.h>

#include "platform/LongPaths.h"
#include "platform/Paths.h"

namespace qv {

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
