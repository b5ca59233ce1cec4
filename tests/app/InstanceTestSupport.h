// A scratch user for the single-instance tests: besides the scratch home, the
// runtime folder, the temporary folder and the machine-wide lock folder lie in
// the scratch folder.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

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

// bin/ with the launcher, the library and the helper programs, and the
// language files beside it: linked to the built files where the file system
// allows, copied otherwise. Another account reaches it when the scratch folder
// lets it through, even where the build folder's parents do not.
class ScratchInstall {
 public:
  explicit ScratchInstall(const std::string& root, bool languages = true) : root_(root) {
    namespace fs = std::filesystem;
    fs::create_directories(root_ + "/bin");
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{QUELVAR_STAGE_DIR "/bin/quelvar", "bin/quelvar"},
          {QUELVAR_STAGE_DIR "/bin/libquelvar.so", "bin/libquelvar.so"},
          {QUELVAR_START_HELPER, "bin/start_helper"},
          {QUELVAR_INSTANCE_HELPER, "bin/instance_helper"}}) {
      std::error_code error;
      fs::create_hard_link(from, root_ + "/" + to, error);
      if (error) fs::copy_file(from, root_ + "/" + to);
    }
    fs::create_directories(root_ + "/Languages");
    if (!languages) return;
    fs::copy(QUELVAR_STAGE_DIR "/Languages", root_ + "/Languages", fs::copy_options::recursive);
    // The windows' pages, which an installation brings along.
    fs::copy(QUELVAR_STAGE_DIR "/skins", root_ + "/skins", fs::copy_options::recursive);
  }
  std::string Program(const std::string& name) const { return root_ + "/bin/" + name; }
  std::string LibraryFolder() const { return root_ + "/bin"; }

 private:
  std::string root_;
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
