// A scratch application folder with skin folders, and the application-wide
// skin support read from it while the fixture lives.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "framework/core/Globals.h"
#include "settings/model/SkinSupport.h"
#include "tests/support/LocTestSupport.h"

namespace qv::test {

class ScratchSkins {
 public:
  explicit ScratchSkins(std::initializer_list<std::string_view> skins)
      : m_Saved(LookupGlobalObject(CSkinSupport::ClassKey())) {
    std::filesystem::create_directories(SkinsFolder());
    for (std::string_view skin : skins) std::filesystem::create_directory(SkinsFolder() / skin);
    // Read now: the skins stay the fixture's whatever application folder a test sets later.
    SetGlobalObject(CSkinSupport::ClassKey(),
                    DaValue(CreateObjectByClassKey(CSkinSupport::ClassKey())));
  }
  ~ScratchSkins() { SetGlobalObject(CSkinSupport::ClassKey(), m_Saved); }
  ScratchSkins(const ScratchSkins&) = delete;
  ScratchSkins& operator=(const ScratchSkins&) = delete;

  const std::filesystem::path& Root() const { return m_Folder.Root(); }
  std::filesystem::path SkinsFolder() const { return Root() / "skins"; }

 private:
  ScratchApplicationFolder m_Folder;
  DaValue m_Saved;
};

}  // namespace qv::test
