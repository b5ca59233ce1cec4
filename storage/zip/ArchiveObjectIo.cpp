// Reading the entry list from an archive file, writing the new archive and
// extracting stored entries.
#include <algorithm>
#include <vector>

#include "platform/SevenZip.h"
#include "platform/SevenZipAttributes.h"
#include "platform/SevenZipFileStreams.h"
#include "platform/SevenZipLibrary.h"
#include "storage/zip/ArchiveObject.h"
#include "storage/zip/ArchivePath.h"
#include "storage/zip/ZipCallbacks.h"

namespace qv {
namespace {

using sevenzip::CLocalArchiveFileInputStream;
using sevenzip::Guarded;
using sevenzip::MakeComObject;
using sevenzip::PROPID;
using sevenzip::PROPVARIANT;
using sevenzip::ScopedPropVariant;
using sevenzip::ZipLibrary;
using namespace sevenzip::properties;

// Any integer type the library uses for a number, signed ones sign-extended.
bool ReadNumber(const PROPVARIANT& value, uint64_t& number) {
  // Sign extension matters to the caller: a VT_I4 of -1 becomes 0xFFFFFFFFFFFFFFFF here, and
  // ReadListedItem's cast to 32 bits turns it back into 0xFFFFFFFF with no bit lost.
  switch (value.vt) {
    case VT_I2:
      number = static_cast<uint64_t>(static_cast<int64_t>(value.iVal));
      return true;
    case VT_I4:
      number = static_cast<uint64_t>(static_cast<int64_t>(value.lVal));
      return true;
    case VT_I8:
      number = static_cast<uint64_t>(value.hVal);
      return true;
    case VT_UI1:
      number = value.bVal;
      return true;
    case VT_UI2:
      number = value.uiVal;
      return true;
    case VT_UI4:
      number = value.ulVal;
      return true;
    case VT_UI8:
      number = value.uhVal;
      return true;
    // An empty value lands here too, so a number the archive does not supply is a failure and not
    // a zero.
    default:
      return false;
  }
}

// One item of the opened archive as the entry list takes it.
struct ListedItem {
  bool folder = false;
  std::string path;
  ArchiveItemValues values;
};

// Reads one item property by property and answers false as soon as a required one is missing or
// has another type. ReadArchive then rejects the whole listing, so a partly filled `item` is never
// used.
QV_CALLS_7ZIP bool ReadListedItem(const ZipLibrary& library, const ZipArchiveHandler& handler,
                                  uint32_t index, ListedItem& item) {
  const auto property = [&](PROPID id, ScopedPropVariant& value) QV_CALLS_7ZIP {
    return handler->GetProperty(index, id, &value.value) == S_OK;
  };
  ScopedPropVariant folder(library), path(library), attributes(library);
  if (!property(kpidIsDir, folder) || folder.value.vt != VT_BOOL) return false;
  if (!property(kpidPath, path) || path.value.vt != VT_BSTR) return false;
  uint64_t number = 0;
  if (!property(kpidAttrib, attributes) || !ReadNumber(attributes.value, number)) return false;
  item.folder = folder.value.boolVal != VARIANT_FALSE;
  item.path = library.StringToUtf8(path.value.bstrVal);
  // A folder's name may come with the separator the format ends it with.
  while (item.path.size() > 1 && item.path.back() == '/') item.path.pop_back();
  // The loop above keeps the last character, so a path of slashes alone ends as "/". The empty
  // path must stay out because it stands for the root entry, which is not in the index.
  if (item.path.empty() || item.path == "/") return false;
  item.values.attributes = sevenzip::WindowsAttributesOf(static_cast<uint32_t>(number));
  // Folders return before size and time are asked for, so an archive may omit both for them; the
  // two values stay 0.
  if (item.folder) {
    item.values.attributes |= kArchiveDirectoryAttribute;
    return true;
  }
  ScopedPropVariant size(library), time(library);
  if (!property(kpidSize, size) || !ReadNumber(size.value, item.values.size)) return false;
  if (!property(kpidMTime, time) || time.value.vt != VT_FILETIME) return false;
  // The two 32-bit halves form one FILETIME: high 1 and low 2 give 0x100000002.
  item.values.modificationTime =
      (static_cast<uint64_t>(time.value.filetime.high) << 32) | time.value.filetime.low;
  // The directory bit belongs to folders: a file that carries it still lists as a file.
  item.values.attributes &= ~kArchiveDirectoryAttribute;
  return true;
}

// Callers test the returned pointer, not the code; the code only tells why the pointer is null.
const ZipLibrary* LoadedLibrary(HRESULT& code) {
  const ZipLibrary* library = nullptr;
  code = sevenzip::LoadZipLibrary(library).code;
  return library;
}

}  // namespace

QV_CALLS_7ZIP HRESULT CArchiveObject::ReadArchive(const ZipArchiveHandler& handler,
                                                  const std::string& archivePath) {
  // The list must be empty, since items already in it would be taken for earlier items of this
  // archive.
  if (!handler || !paths_.empty()) return E_FAIL;
  HRESULT code = S_OK;
  const ZipLibrary* library = LoadedLibrary(code);
  if (!library) return code;
  code = Guarded([&]() QV_CALLS_7ZIP {
    auto stream = MakeComObject<CLocalArchiveFileInputStream>();
    HRESULT opened = stream->Open(archivePath);
    if (opened != S_OK) return opened;
    opened = handler->Open(stream.get(), nullptr, nullptr);
    // S_FALSE is the library's answer for a file that is not such an archive. It is not negative,
    // so it has to be caught before the test below, which turns other non-negative codes into
    // S_OK.
    if (opened == S_FALSE) return kZipBadFormat;
    return opened < 0 ? opened : S_OK;
  });
  if (code != S_OK) return code;
  code = Guarded([&]() QV_CALLS_7ZIP {
    uint32_t count = 0;
    if (handler->GetNumberOfItems(&count) != S_OK) return kZipBadFormat;
    for (uint32_t i = 0; i < count; ++i) {
      ListedItem listed;
      if (!ReadListedItem(*library, handler, i, listed)) return kZipBadFormat;
      const auto index = static_cast<int32_t>(i);
      // If "a/b" is listed before "a", inserting it has already made "a" with index -1. The later
      // item "a" then only supplies the index and values, and the children already filed under it
      // stay.
      if (CArchiveItem* existing = FindRecord(listed.path)) {
        // A folder implied by an earlier item, or a later copy of a name,
        // takes this item's place in the archive.
        if (existing->IsFolder() != listed.folder) return kZipBadFormat;
        existing->archiveIndex_ = index;
        existing->values_ = listed.values;
        continue;
      }
      // Fails when a parent in the path is a file, such as "a/b" after a file "a".
      if (!InsertItem(std::make_unique<CArchiveItem>(index, listed.path, listed.values))) {
        return kZipBadFormat;
      }
    }
    return S_OK;
  });
  // A failure can come after some items were filed. Emptying the list and closing the handler
  // leaves no half-read state, and lets a later call pass the empty-list check at the top.
  if (code != S_OK) {
    RemoveAll();
    handler->Close();
  }
  return code;
}

HRESULT CArchiveObject::UpdateArchive(const ZipArchiveHandler& handler,
                                      const std::string& newArchivePath,
                                      const std::string& password, uint32_t encryptionIndex,
                                      uint32_t levelIndex, uint32_t methodIndex,
                                      ArchiveProgressFunction progress, void* userData) {
  if (!handler) return E_FAIL;
  if (paths_.empty()) return S_FALSE;
  HRESULT code = S_OK;
  const ZipLibrary* library = LoadedLibrary(code);
  if (!library) return code;
  code = SetZipArchiveProperties(handler, encryptionIndex, levelIndex, methodIndex);
  if (code < 0) return code;
  return Guarded([&]() QV_CALLS_7ZIP {
    std::vector<const CArchiveItem*> items;
    size_t changes = 0;
    for (const auto& [path, item] : paths_) {
      // Deleted entries count as changes although they are not written. Deleting the only entry
      // thus gives one change and no items, and an archive without entries is written instead of
      // answering S_FALSE.
      if (item->HasChange()) ++changes;
      // Implied folders are not in the archive, and stay out of it.
      if (!item->IsDeleted() && !item->IsImpliedFolder()) items.push_back(item.get());
    }
    // Nothing to write, and no file made for it.
    if (changes == 0) return S_FALSE;
    // New entries first, then the kept ones in their order in the archive.
    std::stable_sort(items.begin(), items.end(), [](const CArchiveItem* a, const CArchiveItem* b) {
      // New entries have index -1 and so sort before index 0. They tie with each other, and the
      // stable sort leaves them in the path order of the index.
      return a->ArchiveIndex() < b->ArchiveIndex();
    });
    // The items are bare pointers to records the list owns, so the list must not change until the
    // writing ends.
    return WriteArchiveFile(*library, handler, newArchivePath, std::move(items), password, progress,
                            userData);
  });
}

HRESULT CArchiveObject::ExtractItem(const ZipArchiveHandler& handler, const std::string& password,
                                    const std::string& path, const std::string& targetPath) {
  if (!handler) return E_FAIL;
  const CArchiveItem* item = FindRecord(path);
  // The index finds the stored data whatever change is staged: a moved entry is extracted by its
  // new path, and a deleted one still can be. The check also keeps -1 from becoming a huge
  // unsigned index below.
  if (!item || item->ArchiveIndex() < 0) return kZipEntryNotFound;
  HRESULT code = S_OK;
  const ZipLibrary* library = LoadedLibrary(code);
  if (!library) return code;
  return ExtractEntryToFile(*library, handler, static_cast<uint32_t>(item->ArchiveIndex()),
                            password, targetPath);
}

}  // namespace qv
