// Scratch and staged application folders with a "Languages" folder, and
// masters made from them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "framework/core/Globals.h"
#include "settings/localisation/LocMaster.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {

inline std::filesystem::path XliffFixture(std::string_view name) {
  return std::filesystem::path(QUELVAR_SOURCE_DIR) / "tests/settings/fixtures/xliff" / name;
}

// An XLIFF 1.2 document of one "file" element with the given languages and body.
inline std::string XliffDocument(std::string_view source, std::string_view target,
                                 std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
         "<file original=\"test\" source-language=\"" +
         std::string(source) + "\" target-language=\"" + std::string(target) +
         "\" datatype=\"plaintext\"><body>" + std::string(body) + "</body></file></xliff>\n";
}

// A scratch application folder, the application folder while it lives.
class ScratchApplicationFolder {
 public:
  ScratchApplicationFolder() : m_OldBase(CThreadGlobals::Instance().BaseFolder()) {
    CThreadGlobals::Instance().SetBaseFolder(m_Scratch.Path());
  }
  ~ScratchApplicationFolder() { CThreadGlobals::Instance().SetBaseFolder(m_OldBase); }
  ScratchApplicationFolder(const ScratchApplicationFolder&) = delete;
  ScratchApplicationFolder& operator=(const ScratchApplicationFolder&) = delete;

  const std::filesystem::path& Root() const { return m_Root; }
  std::filesystem::path Languages() const { return m_Root / "Languages"; }

  void AddLanguageFile(std::string_view name, std::string_view content) const {
    std::filesystem::create_directories(Languages());
    std::ofstream(Languages() / name, std::ios::binary) << content;
  }
  void AddFixture(std::string_view fixture, std::string_view name) const {
    std::filesystem::create_directories(Languages());
    std::filesystem::copy_file(XliffFixture(fixture), Languages() / name);
  }

 private:
  ScratchFolder m_Scratch;
  std::filesystem::path m_Root = m_Scratch.Path();
  std::string m_OldBase;
};

// The staged application folder, with its shipped language files, as the
// application folder while it lives.
class StagedApplicationFolder {
 public:
  StagedApplicationFolder() : m_OldBase(CThreadGlobals::Instance().BaseFolder()) {
    CThreadGlobals::Instance().SetBaseFolder(QUELVAR_STAGE_DIR);
  }
  ~StagedApplicationFolder() { CThreadGlobals::Instance().SetBaseFolder(m_OldBase); }
  StagedApplicationFolder(const StagedApplicationFolder&) = delete;
  StagedApplicationFolder& operator=(const StagedApplicationFolder&) = delete;

 private:
  std::string m_OldBase;
};

// A new master over the current application folder.
inline CTTPtr<CLocMaster> NewLocMaster() {
  return CTTPtr<CLocMaster>(CreateObjectByClassKey(CLocMaster::ClassKey()));
}

// Makes a master the global one while it lives.
class ScopedGlobalLocMaster {
 public:
  explicit ScopedGlobalLocMaster(const CTTPtr<CLocMaster>& master) {
    SetGlobalObject(CLocMaster::ClassKey(), DaValue(master));
  }
  ~ScopedGlobalLocMaster() { SetGlobalObject(CLocMaster::ClassKey(), DaValue()); }
  ScopedGlobalLocMaster(const ScopedGlobalLocMaster&) = delete;
  ScopedGlobalLocMaster& operator=(const ScopedGlobalLocMaster&) = delete;
};

// The shipped English texts, as the global localisation, while it lives.
class EnglishTexts {
 public:
  EnglishTexts() : m_Master(NewLocMaster()), m_Global(m_Master) {}

 private:
  StagedApplicationFolder m_Folder;
  CTTPtr<CLocMaster> m_Master;
  ScopedGlobalLocMaster m_Global;
};

// The application's end while it lives: no global object is handed out.
class ScopedApplicationEnding {
 public:
  ScopedApplicationEnding() { CThreadGlobals::Instance().EnterTeardown(); }
  ~ScopedApplicationEnding() { CThreadGlobals::Instance().LeaveTeardown(); }
  ScopedApplicationEnding(const ScopedApplicationEnding&) = delete;
  ScopedApplicationEnding& operator=(const ScopedApplicationEnding&) = delete;
};

// The texts of the language file the application ships, as the global
// master's, for tests that read captions and messages; the master before
// comes back after.
class ScopedShippedTexts {
 public:
  ScopedShippedTexts() : m_Previous(LookupGlobalObject(CLocMaster::ClassKey())) {
    std::filesystem::create_directories(m_Folder.Languages());
    std::filesystem::copy_file(std::filesystem::path(QUELVAR_SOURCE_DIR) / "Languages/en.xlf",
                               m_Folder.Languages() / "en.xlf");
    SetGlobalObject(CLocMaster::ClassKey(), DaValue(NewLocMaster()));
  }
  ~ScopedShippedTexts() { SetGlobalObject(CLocMaster::ClassKey(), m_Previous); }
  ScopedShippedTexts(const ScopedShippedTexts&) = delete;
  ScopedShippedTexts& operator=(const ScopedShippedTexts&) = delete;

 private:
  DaValue m_Previous;
  ScratchApplicationFolder m_Folder;
};

}  // namespace qv::test
