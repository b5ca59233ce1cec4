/*
 * Takes a remote item's size from its listing record, so one lookup serves both calls.
 */
#include "storage/values/InternetEngine.h"

namespace qv {

bool CInternetEngine::GetFileSize(const std::string& path, uint64_t& size) {
  FindData found;
  if (!GetFileCharacteristicsByPath(path, found)) {
    size = 0;
    return false;
  }
  size = uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
  return true;
}

}  // namespace qv
