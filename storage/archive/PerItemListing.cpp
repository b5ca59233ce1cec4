/*
 * Merges a folder's stored items into a map keyed by native name, so that a file present both as
 * archive and as plain file becomes one item. ResolveItem parses each stored name and either adds
 * a wrapped item or weighs the newcomer against the one already held, by file time. Each outcome
 * leaves a special state on the item. All items must be resolved before the first Next, which
 * fixes its position at the map's beginning; a name inserted later that sorts before the position
 * would be missed.
 */
#include "storage/archive/PerItemListing.h"

#include <strings.h>

#include "attributes/AttributeHelpers.h"
#include "attributes/SyncErrors.h"
#include "storage/archive/ArchiveNames.h"
#include "storage/archive/PerItemCharacteristics.h"

namespace qv {
namespace {

// Two seconds in file-time units: the resolution of FAT times, so the forms
// of one file written together never look apart.
constexpr uint64_t kSameTimeWindow = 20'000'000;

}  // namespace

HRESULT CompareByFileTime(ISyncItemCharacteristics* candidate, ISyncItemCharacteristics* existing,
                          bool* candidateWins) {
  uint64_t candidateTime = 0, existingTime = 0;
  HRESULT hr = GetLastModificationFileTime(candidate, &candidateTime);
  if (Succeeded(hr)) hr = GetLastModificationFileTime(existing, &existingTime);
  // Both times are unsigned, so the order is tested before the subtraction. A candidate at
  // 30,000,000 beats an existing 5,000,000 (25,000,000 apart); exactly 20,000,000 apart does not
  // win.
  if (Failed(hr)) return hr;
  *candidateWins = candidateTime > existingTime && candidateTime - existingTime > kSameTimeWindow;
  return S_OK;
}

HRESULT CreateSyncItemCharacteristics(const std::string& native, ISyncItemCharacteristics* stored,
                                      int32_t state, ComPtr<ISyncItemCharacteristics>& item) {
  auto* created = NewComObject<CSyncStorageArchivePerItemCharacteristics>(stored, native);
  if (!created) return E_OUTOFMEMORY;
  item = ComPtr<ISyncItemCharacteristics>(created);
  ComPtr<ISyncStringAttribute> name;
  std::string text;
  if (Succeeded(GetAttributeFromMap(stored, kItemFileName, name)) && name &&
      Succeeded(GetStringAttributeText(name.Get(), text)) &&
      strcasecmp(text.c_str(), native.c_str()) != 0)
    name->SetText(native.c_str());
  // An absent entry already reads as kOnlyArchive, so that state is not written. `item` is set by
  // now even if this fails, so callers must go by the result.
  if (state != special_state::kOnlyArchive && Failed(SetConflictState(created, state)))
    return ReportSyncError(E_FAIL, nullptr, "esl::create_chr");
  return S_OK;
}

HRESULT CPerItemListing::Add(const std::string& native, ISyncItemCharacteristics* stored,
                             int32_t state) {
  ComPtr<ISyncItemCharacteristics> item;
  const HRESULT hr = CreateSyncItemCharacteristics(native, stored, state, item);
  if (Failed(hr)) return hr;
  m_Items[native] = item;
  return S_OK;
}

HRESULT CPerItemListing::ResolveItem(ISyncItemCharacteristics* stored, const std::string& name,
                                     bool folder) {
  // Folders have no archive form: they keep their stored characteristics unwrapped, with no name
  // parsing or time comparison.
  if (folder) {
    m_Items[name] = ComPtr(stored);
    return S_OK;
  }
  std::string native;
  const bool archive = ParseArchiveName(name, native);
  const auto existing = m_Items.find(native);
  if (existing == m_Items.end())
    return Add(native, stored, archive ? special_state::kOnlyArchive : special_state::kOnlyPlain);
  bool newWins = false;
  if (Failed(CompareByFileTime(stored, existing->second.Get(), &newWins)))
    return ReportSyncError(E_FAIL, nullptr, "esl::resolve::fmt");
  // Add overwrites the map entry of the same native name, so the older form's item is dropped.
  if (newWins)
    return Add(native, stored, archive ? special_state::kArchiveNewer : special_state::kPlainNewer);
  // The form listed first stays; the other is older or as old.
  return SetConflictState(existing->second.Get(),
                          archive ? special_state::kPlainNewer : special_state::kArchiveNewer);
}

void CPerItemListing::Next(ISyncItemCharacteristics** item) {
  *item = nullptr;
  if (!m_bStarted) {
    m_Position = m_Items.begin();
    m_bStarted = true;
  }
  if (m_Position == m_Items.end()) return;
  m_Position->second.CopyTo(item);
  ++m_Position;
}

}  // namespace qv
