/*
 * Maps culture codes to language files, reads a file when its culture is needed and builds texts
 * from its templates. Only the constructor adds entries and none is removed, so the raw pointers
 * to the fallback's and the selected culture's entries stay valid as long as the map. LoadFallback
 * has to run before SetCulture, which otherwise has no fallback to recognise or reconcile with.
 * Failed loads and lookups share one error text.
 */
#include "settings/localisation/LocTables.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/Paths.h"
#include "platform/Text.h"
#include "settings/localisation/XliffReader.h"

namespace {

constexpr const char* kParameterMismatch =
    "The quantity of parameters mismatches the localization template";

bool IsLanguageFileName(std::string_view name) {
  return name.size() >= 4 && qv::AsciiLower(name.substr(name.size() - 4)) == ".xlf";
}

// The names of the language files in the folder, sorted, so that of two names
// for one culture ("en.xlf", "en.XLF") the same one wins on every run.
std::vector<std::string> LanguageFileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error_code overloads a missing folder gives an empty list instead of an exception,
  // and an error on the way ends the list early.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::string name = it->path().filename().string();
    if (IsLanguageFileName(name) && it->is_regular_file(error)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

CLocTables::CLocTables(std::string folder) {
  qv::AddTrailingSeparator(folder);
  // Stands until LoadFallback replaces or clears it, which it does not do when the folder has no
  // such file.
  m_StrFallbackFailure = folder + kFallbackCulture + ".xlf: there is no such file";
  for (const std::string& name : LanguageFileNames(folder)) {
    auto file = std::make_unique<CLocLanguageFile>();
    file->path = folder + name;
    // Of "en.XLF" and "en.xlf", both for code "en", the second in sort order replaces the first,
    // so "en.xlf" is the one read.
    m_Cultures[name.substr(0, name.rfind('.'))] = std::move(file);
  }
}

bool CLocTables::LoadFallback() {
  const auto found = m_Cultures.find(kFallbackCulture);
  // A missing file is no failure: m_pFallback stays null and lookups rely on the selected culture
  // alone.
  if (found == m_Cultures.end()) return true;
  if (found->second->state != CLocLanguageFile::kLoaded && !Load(*found->second)) {
    m_StrFallbackFailure =
        found->second->path + ": " +
        (m_StrLastError.empty() ? "the document lacks its \"file\", languages or \"body\""
                                : m_StrLastError);
    return false;
  }
  m_pFallback = &*found;
  m_StrFallbackFailure.clear();
  return true;
}

bool CLocTables::GetCodeByIndex(size_t index, std::string& code) const {
  if (index >= m_Cultures.size()) return false;
  code = std::next(m_Cultures.begin(), static_cast<std::ptrdiff_t>(index))->first;
  return true;
}

bool CLocTables::IsLoadableCulture(std::string_view code) const {
  const auto found = m_Cultures.find(code);
  return found != m_Cultures.end() && found->second->state != CLocLanguageFile::kFailed;
}

std::string CLocTables::CurrentCulture() const {
  if (m_pSelected) return m_pSelected->first;
  if (m_pFallback) return m_pFallback->first;
  return {};
}

// An unknown code keeps the present selection, while a known one whose file fails has already
// dropped it, so texts then come from the fallback. A file that failed before is tried again.
bool CLocTables::SetCulture(const std::string& code) {
  if (m_pFallback && code == m_pFallback->first) {
    DropSelected();
    return true;
  }
  if (m_pSelected && code == m_pSelected->first) return true;
  const auto found = m_Cultures.find(code);
  if (found == m_Cultures.end()) return false;
  DropSelected();
  if (found->second->state != CLocLanguageFile::kLoaded && !Load(*found->second)) return false;
  m_pSelected = &*found;
  if (m_pFallback) ReconcileWithFallback();
  return true;
}

// With "en" and "de" loaded, "fr" failed and failing again, and "it" not loaded, "it" is skipped
// and the answer is 2.
uint32_t CLocTables::Reload() {
  uint32_t loaded = 0;
  for (auto& [code, file] : m_Cultures) {
    if (file->state == CLocLanguageFile::kNotLoaded) continue;
    Unload(*file);
    if (Load(*file)) ++loaded;
  }
  return loaded;
}

bool CLocTables::GetText(const CID& key, std::string& text) {
  const CLocItem* item = FindTemplate(key);
  if (!item || item->paramCount != 0 || item->parts.empty()) return Mismatch();
  text = item->parts.front().text;
  return true;
}

// An unknown key and a wrong count fail alike and leave `text` as it was. No argument may view
// into `text`, which is cleared before the arguments are copied in.
bool CLocTables::Format(const CID& key, std::span<const std::string_view> arguments,
                        std::string& text) {
  const CLocItem* item = FindTemplate(key);
  if (!item || static_cast<size_t>(item->paramCount) != arguments.size()) return Mismatch();
  text.clear();
  for (const CLocItemPart& part : item->parts) {
    switch (part.kind) {
      case CLocItemPart::Kind::Text:
        text += part.text;
        break;
      case CLocItemPart::Kind::Parameter:
        // Numbers start at 1, and the count test above keeps the index in range. The parts "Copy
        // ", 2, " to ", 1 with the arguments "a" and "b" give "Copy b to a".
        text += arguments[static_cast<size_t>(part.number - 1)];
        break;
      case CLocItemPart::Kind::GlobalReference:
        if (const auto global = m_GlobalTexts.find(part.text); global != m_GlobalTexts.end())
          text += global->second;
        break;
    }
  }
  return true;
}

bool CLocTables::Load(CLocLanguageFile& file) {
  m_StrLastError.clear();
  file.items.clear();
  const bool loaded = qv::ReadXliffFile(file.path, file.items, m_StrLastError);
  file.state = loaded ? CLocLanguageFile::kLoaded : CLocLanguageFile::kFailed;
  return loaded;
}

void CLocTables::Unload(CLocLanguageFile& file) {
  file.items.clear();
  file.state = CLocLanguageFile::kNotLoaded;
}

void CLocTables::DropSelected() {
  if (m_pSelected && m_pSelected->second->state != CLocLanguageFile::kNotLoaded)
    Unload(*m_pSelected->second);
  m_pSelected = nullptr;
}

void CLocTables::ReconcileWithFallback() {
  const CLocItems& fallback = m_pFallback->second->items;
  // If the fallback's template takes two parameters and the selected culture's takes one, the
  // latter goes, and a call with two arguments finds the fallback's. Keys the fallback lacks stay.
  std::erase_if(m_pSelected->second->items, [&](const auto& entry) {
    const auto found = fallback.find(entry.first);
    return found != fallback.end() && found->second.paramCount != entry.second.paramCount;
  });
}

// The pointer holds only until the items of that file are cleared or erased.
const CLocItem* CLocTables::FindTemplate(const CID& key) const {
  if (m_pSelected)
    if (const auto found = m_pSelected->second->items.find(key);
        found != m_pSelected->second->items.end())
      return &found->second;
  if (m_pFallback && m_pFallback != m_pSelected)
    if (const auto found = m_pFallback->second->items.find(key);
        found != m_pFallback->second->items.end())
      return &found->second;
  return nullptr;
}

bool CLocTables::Mismatch() {
  m_StrLastError = kParameterMismatch;
  return false;
}
