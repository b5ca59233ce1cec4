// What a listing tells of one folder entry, in the record the storage layer
// builds item characteristics from.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

inline constexpr uint32_t kFileAttributeDirectory = 0x10;

struct FindData {
  uint32_t dwFileAttributes = 0;
  uint64_t ftCreationTime = 0;  // file times
  uint64_t ftLastAccessTime = 0;
  uint64_t ftLastWriteTime = 0;
  uint32_t nFileSizeHigh = 0;
  uint32_t nFileSizeLow = 0;
  std::string cFileName;  // UTF-8
};

}  // namespace qv
