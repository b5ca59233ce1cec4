// A scratch registry and all-users data folder for one test, named through
// the environment variables the stores read.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qv {

class ScratchStores {
 public:
  ScratchStores() {
    char pattern[] = "/tmp/qv-stores-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("QUELVAR_REGISTRY_HKCU", (root_ / "HKCU").c_str(), 1);
    setenv("QUELVAR_REGISTRY_HKLM", (root_ / "HKLM").c_str(), 1);
    setenv("QUELVAR_REGISTRY_HKCR", (root_ / "HKCR").c_str(), 1);
    setenv("QUELVAR_ALLUSERS_DATA", (root_ / "allusers").c_str(), 1);
  }
  ~ScratchStores() {
    for (const char* name : {"QUELVAR_REGISTRY_HKCU", "QUELVAR_REGISTRY_HKLM",
                             "QUELVAR_REGISTRY_HKCR", "QUELVAR_ALLUSERS_DATA"})
      unsetenv(name);
    std::filesystem::remove_all(root_);
  }
  ScratchStores(const ScratchStores&) = delete;
  ScratchStores& operator=(const ScratchStores&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path FileStoreFolder() const {
    return root_ / "allusers" / "Quelvar Settings" / "_QUELVAR";
  }
  // A hive that cannot be created: its parent is a plain file.
  void MakeHiveUnwritable(const char* variable, const char* hive) {
    std::ofstream(root_ / "blocker") << "x";
    setenv(variable, (root_ / "blocker" / hive).c_str(), 1);
  }

 private:
  std::filesystem::path root_;
};

inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qv
