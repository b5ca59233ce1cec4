// What a listing tells of one folder entry, in the record the storage layer
// builds item characteristics from.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

inline constexpr uint32_t kFileAttributeReadOnly = 0x1;
inline constexpr uint32_t kFileAttributeHidden = 0x2;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeNormal = 0x80;
inline constexpr uint32_t kFileAttributeReparsePoint = 0x400;

struct FindData {
  uint32_t dwFileAttributes = 0;
  uint64_t ftCreationTime = 0;  // file times
  uint64_t ftLastAccessTime = 0;
  uint64_t ftLastWriteTime = 0;
  // The inode's change time and number, where a local file system gives them.
  uint64_t ftChangeTime = 0;
  uint64_t nFileIndex = 0;
  uint32_t nFileSizeHigh = 0;
  uint32_t nFileSizeLow = 0;
  std::string cFileName;  // UTF-8
};

inline uint64_t FindDataSize(const FindData& found) {
  return (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

inline void SetFindDataSize(FindData& found, uint64_t size) {
  found.nFileSizeHigh = static_cast<uint32_t>(size >> 32);
  found.nFileSizeLow = static_cast<uint32_t>(size);
}

}  // namespace qv
