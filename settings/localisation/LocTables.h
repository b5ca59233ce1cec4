// The language tables: one language file per culture code, found in the
// language folder, with the fallback culture "en" and the selected culture.
// A file is read only while its culture is in use: beside the fallback only
// the selected culture stays loaded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "settings/documents/Json.h"
#include "settings/localisation/LocItem.h"

struct CLocLanguageFile {
  enum State : int32_t { kNotLoaded = 0, kLoaded = 1, kFailed = 2 };

  CLocItems items;
  std::string path;
  int32_t state = kNotLoaded;
};

class CLocTables {
 public:
  static constexpr const char* kFallbackCulture = "en";

  // Lists the "*.xlf" files of the folder (extension in any case); the file
  // name without extension is the culture code. Reads no file.
  explicit CLocTables(std::string folder);

  // Loads the fallback's file when the folder has one; false when it fails.
  bool LoadFallback();
  bool HasFallback() const { return m_pFallback != nullptr; }
  // Why the fallback has no table: its file and the reason; empty once it loaded.
  const std::string& FallbackFailure() const { return m_StrFallbackFailure; }

  size_t CultureCount() const { return m_Cultures.size(); }
  bool GetCodeByIndex(size_t index, std::string& code) const;
  // Whether the culture's file was found and has not failed to load.
  bool IsLoadableCulture(std::string_view code) const;
  // The selected culture's code, else the fallback's, else empty.
  std::string CurrentCulture() const;
  // Selects a culture, or the fallback alone when given its code. A culture
  // whose file fails to load leaves no culture selected.
  bool SetCulture(const std::string& code);
  // Reads every loaded or failed file again; answers how many loaded.
  uint32_t Reload();

  // The first part of a template without parameters.
  bool GetText(const CID& key, std::string& text);
  // A template with exactly as many parameters as there are arguments.
  bool Format(const CID& key, std::span<const std::string_view> arguments, std::string& text);

  // Why the last load or lookup failed.
  const std::string& LastErrorText() const { return m_StrLastError; }

 private:
  // Culture codes in the order of their UTF-16 units.
  using CultureMap = std::map<std::string, std::unique_ptr<CLocLanguageFile>, qv::JsonNameOrder>;
  using CultureEntry = CultureMap::value_type;

  bool Load(CLocLanguageFile& file);
  static void Unload(CLocLanguageFile& file);
  void DropSelected();
  // Removes the selected culture's items whose fallback template takes
  // another number of parameters.
  void ReconcileWithFallback();
  const CLocItem* FindTemplate(const CID& key) const;
  bool Mismatch();

  CultureMap m_Cultures;
  // Global names and their texts; nothing fills it, so a global reference
  // formats to nothing.
  std::map<std::string, std::string> m_GlobalTexts;
  CultureEntry* m_pFallback = nullptr;
  CultureEntry* m_pSelected = nullptr;
  std::string m_StrLastError;
  std::string m_StrFallbackFailure;
};
