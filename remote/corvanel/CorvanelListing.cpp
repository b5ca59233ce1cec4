// Listings and item characteristics of the storage-server backend.
#include <string>
#include <vector>

#include "attributes/CmnPathAttributes.h"
#include "attributes/PathHelpers.h"
#include "net/ListedNames.h"
#include "net/corvanel/CorvanelFiles.h"
#include "platform/TimeZone.h"
#include "remote/corvanel/CorvanelPhysicalSystem.h"

#define QV_CV_ERROR(operation) QV_STORAGE_GENERAL_ERROR("CCorvanelPhysicalSystem::" operation)

namespace qv {

using namespace corvanel;

namespace {

// The attribute bits a listed item keeps.
constexpr uint32_t kKeptAttributes = 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x80 | 0x400;

}  // namespace

// One enumeration: FindFirstItem reads the whole folder into it and FindNextItem then walks the
// entries without asking the server again, so later changes on the server do not show. The find
// handle owns it until FindCloseItem deletes it.
struct CCorvanelPhysicalSystem::FindContext {
  struct Entry {
    std::string name;
    uint64_t size;
    uint64_t lastWrite;  // a file time
    uint32_t attributes;
  };
  // Held for the whole enumeration because each entry's path is built from it only when the entry
  // is handed out.
  ComPtr<ISyncPathAttribute> folder;
  std::vector<Entry> entries;
  size_t next = 0;
};

HRESULT CCorvanelPhysicalSystem::FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                                               ISyncItemCharacteristics** item) {
  if (!folder || !handle || !item) return QV_CV_ERROR("FindFirstItem");
  *handle = nullptr;
  *item = nullptr;
  std::string remote;
  if (const HRESULT built = CreateFullPath(folder, &remote); Failed(built)) return built;
  if (const HRESULT live = Session(); Failed(live)) return live;
  auto context = std::make_unique<FindContext>();
  context->folder = ComPtr<ISyncPathAttribute>(folder);
  const CorvanelStatus status =
      CorvanelListFolder(m_Session.get(), remote, [&](const CorvanelListItem& listed) {
        // A name that cannot stand for one item of a folder here is shown
        // in the trace and left out.
        if (const std::string why = WhyNameIsNotListed(listed.name); !why.empty()) {
          WarnNameNotListed(remote, listed.name, why);
          return;
        }
        // The entry outlives the callback, so the name goes into a string of its own. The mask
        // drops the other bits: listed attributes 0x821 become 0x21.
        context->entries.push_back({std::string(listed.name), listed.size,
                                    CorvanelFileTimeOf(listed.time),
                                    listed.attributes & kKeptAttributes});
      });
  // A missing folder and an empty one both end as S_OK with a null handle and a null item, so the
  // caller must test the handle as well as the result.
  if (status == kNotFound) return S_OK;
  if (status != kSuccess) return Fail(status, "cv::scan");
  if (context->entries.empty()) return S_OK;
  // From here the raw handle owns the context, so a failure of the first item must go through
  // FindCloseItem, and the caller's handle stays null.
  SyncFindHandle made = context.release();
  if (const HRESULT first = FindNextItem(&made, item); Failed(first)) {
    FindCloseItem(made);
    return first;
  }
  *handle = made;
  return S_OK;
}

HRESULT CCorvanelPhysicalSystem::FindNextItem(SyncFindHandle* handle,
                                              ISyncItemCharacteristics** item) {
  if (!handle || !*handle || !item) return QV_CV_ERROR("FindNextItem");
  *item = nullptr;
  auto& context = *static_cast<FindContext*>(*handle);
  // The end is S_OK with a null item; the handle stays valid and still has to be closed.
  if (context.next >= context.entries.size()) return S_OK;
  // The index moves on before the item is built, so a failing entry is not tried again by the next
  // call.
  const FindContext::Entry& entry = context.entries[context.next++];
  return CreateSyncFileCharacteristics(entry.name.c_str(), entry.size, entry.lastWrite,
                                       entry.attributes, context.folder.Get(), nullptr, item);
}

HRESULT CCorvanelPhysicalSystem::FindCloseItem(SyncFindHandle handle) {
  if (!handle) return QV_CV_ERROR("FindCloseItem");
  // The cast back to the real type lets delete run the destructor that frees the entries and the
  // folder reference.
  delete static_cast<FindContext*>(handle);
  return S_OK;
}

HRESULT CCorvanelPhysicalSystem::GetItemCharacteristics(ISyncPathAttribute* path,
                                                        ISyncItemCharacteristics** item) {
  if (!path || !item) return QV_CV_ERROR("GetItemCharacteristics");
  std::string remote;
  if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
  if (const HRESULT live = Session(); Failed(live)) return live;
  // The server's own time is the item's: a time of this moment would make
  // every item look changed at each look.
  return GetItemInfoAndCreateCharacteristicsAndSetAltTime(remote, path, nullptr, item);
}

// With givenTime T1 and server time T2 the item gets T1 as last write and T2 as alternative time;
// with a null givenTime it gets T2 as last write and no alternative.
HRESULT CCorvanelPhysicalSystem::GetItemInfoAndCreateCharacteristicsAndSetAltTime(
    const std::string& remote, ISyncPathAttribute* path, const uint64_t* givenTime,
    ISyncItemCharacteristics** item) {
  int32_t biasSeconds = 0;
  if (Failed(CurrentTimeZoneBiasSeconds(biasSeconds)))
    return ReportSyncError(E_FAIL, nullptr, "cv::create_char::bias");
  CorvanelItemInfo info;
  if (const CorvanelStatus status = CorvanelGetItemInfo(m_Session.get(), remote, info);
      status != kSuccess) {
    // Not found keeps an HRESULT of its own, as Fail would turn it into E_FAIL.
    if (status == kNotFound)
      return ReportSyncError(E_FILE_NOT_FOUND, CorvanelStatusText(status).c_str(), "cv::char_info");
    return Fail(status, "cv::char_info");
  }
  const uint64_t serverTime = CorvanelFileTimeOf(info.time);
  const char* name = nullptr;
  if (Failed(GetNameFromPath(path, &name)))
    return QV_CV_ERROR("GetItemInfoAndCreateCharacteristics");
  // Held locally until the times are set, so a failure on the way releases it and leaves the
  // caller's pointer untouched.
  ComPtr<ISyncItemCharacteristics> created;
  if (Failed(CreateSyncFileCharacteristics(name, info.size, givenTime ? *givenTime : serverTime,
                                           info.attributes & kKeptAttributes, nullptr, path,
                                           created.Out())))
    return ReportSyncError(E_FAIL, nullptr, "cv::create_char");
  const int64_t bias = biasSeconds;
  if ((givenTime && Failed(InitializeAlternativeFileTime(created.Get(), &serverTime))) ||
      Failed(InitializeBiasFileTime(created.Get(), &bias)))
    return ReportSyncError(E_FAIL, nullptr, "cv::create_char");
  *item = created.Detach();
  return S_OK;
}

// The item's place comes in one of two ways: with a parent, the child path is built from it and
// the name and replaces location; without one, location is taken as it is, and if that is null too
// the item has none.
HRESULT CCorvanelPhysicalSystem::CreateSyncFileCharacteristics(
    const char* name, uint64_t size, uint64_t lastWrite, uint32_t attributes,
    ISyncPathAttribute* parent, ISyncPathAttribute* location, ISyncItemCharacteristics** item) {
  if (!name || !item) return QV_CV_ERROR("CreateSyncFileCharacteristics");
  CSyncFileSystemItemCharacteristics* made = nullptr;
  if (Failed(CSyncFileSystemItemCharacteristics::CreateInstance(&made)))
    return QV_CV_ERROR("CreateSyncFileCharacteristics");
  ComPtr<CSyncFileSystemItemCharacteristics> created(made);
  created->SetFoldNameCase(false);
  if (Failed(created->InitializeFileAttributes(name, size, lastWrite, attributes)))
    return QV_CV_ERROR("CreateSyncFileCharacteristics");
  ComPtr<ISyncPathAttribute> child;
  if (parent) {
    if (!AddFileSystemPath(parent, name, child.Out(), false))
      return QV_CV_ERROR("CreateSyncFileCharacteristics");
    location = child.Get();
  }
  if (location) created->SetLocation(location);
  if (const HRESULT biased = InitializeBiasCharacteristic(created.Get()); Failed(biased))
    return biased;
  *item = created.Detach();
  return S_OK;
}

}  // namespace qv
