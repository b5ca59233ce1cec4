// A scratch user for the single-instance tests: besides the scratch home, the
// runtime folder, the temporary folder and the machine-wide lock folder lie in
// the scratch folder.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/InstanceSharedBlock.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchHome.h"

class ScratchInstanceHome : public qv::test::ScratchHome {
 public:
  ScratchInstanceHome() {
    for (const std::string& folder : {RuntimeFolder(), TempFolder(), LockFolder()}) {
      std::filesystem::create_directories(folder);
      chmod(folder.c_str(), 0700);
    }
    Set("XDG_RUNTIME_DIR", RuntimeFolder());
    Set("QUELVAR_LOCK_DIR", LockFolder());
  }

  std::string RuntimeFolder() const { return *this / "run"; }
  std::string LockFolder() const { return *this / "lock"; }
};

// The block's bytes as the file holds them.
inline std::string BlockFileBytes(const std::string& path) {
  return qv::test::ReadFile(path).substr(0, CInstanceSharedBlock::kSize);
}

inline uint64_t LittleEndianAt(const std::string& bytes, size_t offset, size_t size) {
  uint64_t value = 0;
  for (size_t i = size; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
  return value;
}

// The UTF-16LE bytes of the text with its NUL.
inline std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes;
  for (const char16_t unit : text + u'\0') {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}
