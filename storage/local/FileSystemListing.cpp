// Item paths, listings and characteristics of the drive storages.
#include <memory>

#include "attributes/AttributeHelpers.h"
#include "attributes/CmnPathAttributes.h"
#include "attributes/PathHelpers.h"
#include "platform/FolderScan.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/TimeZone.h"
#include "storage/BackendFolders.h"
#include "storage/StorageResults.h"
#include "storage/local/FileSystemImpl.h"

namespace qv {
namespace {

#define QV_FS_ERROR(operation) QV_STORAGE_GENERAL_ERROR("CWinAPIFileSystemImpl::" operation)

// State behind a SyncFindHandle. The folder is kept because each found entry needs it as the
// parent of its own path, and the end of the listing needs it to name the entries left out.
// FindFirstItemImpl hands the object out, and FindCloseItemImpl deletes it.
struct CWinAPIFindContext {
  ComPtr<ISyncPathAttribute> folder;
  FolderScan scan;
};

// Entries left out of a listing come back as one warning with its last
// answer: one error info of the thread holds one text, and a warning given
// with an item would be replaced by the next. Each entry has a line of its
// own below the warning's heading: the folder's name is escaped as the
// entries' are, so no line end in a name can split one.
HRESULT ListingStatus(FolderScan& scan, const std::string& folder) {
  const std::vector<std::string> skipped = scan.TakeSkipped();
  if (skipped.empty()) return S_OK;
  std::string lines;
  for (const auto& entry : skipped) {
    if (!lines.empty()) lines += '\n';
    lines += JoinPath(PrintableText(folder), entry);
  }
  const HRESULT reported =
      ReportSyncSystemStatus(kDescriptionAsLines, lines.c_str(), CID("fs_listing_skipped"));
  return Failed(reported) ? reported : kSyncItemsLeftOut;
}

}  // namespace

HRESULT CWinAPIFileSystemImpl::GetSpecialPathImpl(int32_t kind, ISyncPathAttribute** path) {
  if (!path) return QV_FS_ERROR("GetSpecialPathImpl");
  if (!CopySpecialPath(kind,
                       {m_spRootPath.Get(), m_spMetadataFolder.Get(), m_spMetadataFile.Get(),
                        m_spVersioningFolder.Get(), m_spTempFolder.Get()},
                       path))
    return E_FAIL;
  return S_OK;
}

// Turns an item path into a path on disk. The root is known by its pointer, not by its text;
// another path must have a non-empty name below the root, so "a/b.txt" under "/media/me/USB" gives
// "/media/me/USB/a/b.txt". Use fullPath only after S_OK: a text that CheckPath refuses has already
// been written to it.
HRESULT CWinAPIFileSystemImpl::CreateFullPath(ISyncPathAttribute* path, std::string& fullPath) {
  if (!path) return QV_FS_ERROR("CreateFullPath");
  if (path == static_cast<ISyncPathAttribute*>(m_spRootPath.Get())) {
    fullPath = m_StrRootPath.empty() ? m_spRootPath->FullPathText() : m_StrRootPath;
    return S_OK;
  }
  ComPtr<ISyncAttribute> name;
  std::string text;
  if (Failed(path->GetNameFromRoot(name.Out())) ||
      Failed(GetStringAttributeText(name.Get(), text)) || text.empty())
    return QV_FS_ERROR("CreateFullPath");
  // While m_StrRootPath is empty the root attribute supplies the text, building it on demand, so
  // SetRootPath must have come first.
  const std::string& root = m_StrRootPath.empty() ? m_spRootPath->FullPathText() : m_StrRootPath;
  fullPath = JoinPath(root, text);
  return CheckPath(fullPath) == S_OK ? S_OK : QV_FS_ERROR("CreateFullPath");
}

HRESULT CWinAPIFileSystemImpl::GetPathIDImpl(ISyncPathAttribute* path, ISyncAttribute** id) {
  std::string fullPath;
  if (!id || Failed(CreateFullPath(path, fullPath))) return QV_FS_ERROR("GetPathIDImpl");
  ComPtr<ISyncAttribute> value;
  if (Failed(MakeStringAttribute(NullCID, fullPath.c_str(), value)))
    return QV_FS_ERROR("GetPathIDImpl");
  *id = value.Detach();
  return S_OK;
}

HRESULT CWinAPIFileSystemImpl::GetHumanReadablePathImpl(ISyncPathAttribute* path,
                                                        ISyncAttribute** text) {
  if (!path || !text) return QV_FS_ERROR("GetHumanReadablePathImpl");
  if (path == static_cast<ISyncPathAttribute*>(m_spRootPath.Get()))
    return m_spRootPath->GetHumanReadableName(text);
  ComPtr<ISyncAttribute> relative;
  std::string relativeText;
  if (Failed(path->GetHumanReadableNameFromRoot(relative.Out())) ||
      Failed(GetStringAttributeText(relative.Get(), relativeText)))
    return QV_FS_ERROR("GetHumanReadablePathImpl");
  const std::string full = JoinPath(m_StrRootPath, relativeText);
  ComPtr<ISyncAttribute> value;
  // The attribute's CID comes from the text below the root, so it does not depend on where the
  // root lies.
  if (Failed(MakeStringAttribute(CID(relativeText), full.c_str(), value)))
    return QV_FS_ERROR("GetHumanReadablePathImpl");
  *text = value.Detach();
  return S_OK;
}

// Builds an item from one find record; the caller chooses where its location comes from. A listing
// passes the parent, and the child path made from the entry's name becomes the location.
// GetItemCharacteristicsImpl passes the finished path, and InitializeRootCharacteristics passes
// neither, which leaves the location unset. The out pointer is written only on success.
HRESULT CWinAPIFileSystemImpl::MakeCharacteristics(const FindData& found,
                                                   ISyncPathAttribute* parent,
                                                   ISyncPathAttribute* location,
                                                   ISyncItemCharacteristics** item) {
  CSyncFileSystemItemCharacteristics* created = nullptr;
  if (Failed(CSyncFileSystemItemCharacteristics::CreateInstance(&created)))
    return QV_FS_ERROR("CreateSyncFileCharacteristicsByFindData");
  ComPtr<ISyncItemCharacteristics> kept(created);
  created->SetFoldNameCase(m_bFoldNameCase);
  if (Failed(created->InitializeFromFindData(found)))
    return QV_FS_ERROR("CreateSyncFileCharacteristicsByFindData");
  // Folders are never compared by their times, so only files carry one.
  if (m_bKeepsChangeStamps && !(found.dwFileAttributes & kFileAttributeDirectory) &&
      Failed(SetNumberEntry(created, kItemChangeStamp,
                            ChangeStampOf(found.nFileIndex, found.ftChangeTime))))
    return QV_FS_ERROR("CreateSyncFileCharacteristicsByFindData");
  ComPtr<ISyncPathAttribute> child;
  if (parent) {
    if (!AddFileSystemPath(parent, found.cFileName.c_str(), child.Out(), m_bFoldNameCase))
      return QV_FS_ERROR("CreateSyncFileCharacteristicsByFindData");
    location = child.Get();
  }
  if (location) created->SetLocation(location);
  if (Failed(InitializeBiasCharacteristic(created)))
    return QV_FS_ERROR("CreateSyncFileCharacteristicsByFindData");
  *item = kept.Detach();
  return S_OK;
}

// Until InitializeLocalFileTime has found a local-time volume and read its bias, items are left
// without one, and that counts as success.
HRESULT CWinAPIFileSystemImpl::InitializeBiasCharacteristic(ISyncItemCharacteristics* item) {
  if (!m_bLocalTimeVolume || m_nBiasSec == kNoTimeBias) return S_OK;
  return InitializeBiasFileTime(item, &m_nBiasSec);
}

HRESULT CWinAPIFileSystemImpl::InitializeLocalFileTime(const std::string& fileSystem,
                                                       const std::string& mountOptions) {
  // The Linux vfat driver shows FAT times as UTC unless it was told the disk
  // keeps local time another way; then the bias travels as on any FAT volume.
  const bool fat = fileSystem == "vfat" || fileSystem == "msdos";
  const bool convertsToUtc = mountOptions.find("tz=UTC") != std::string::npos;
  // vfat mounted with "rw,tz=UTC" gives 0, vfat with "rw" gives 1, and ext4 gives 0 with either.
  m_bLocalTimeVolume = fat && convertsToUtc ? 0 : (fat ? 1 : 0);
  if (!m_bLocalTimeVolume) return S_OK;
  int32_t bias = 0;
  if (Failed(CurrentTimeZoneBiasSeconds(bias)))
    return ReportSyncError(E_FAIL, nullptr, "fs::InitializeLocalFileTime");
  // One bias, the one in force now, serves the items made until the next call. If reading it
  // failed above, the flag is already 1 but m_nBiasSec keeps its earlier value.
  m_nBiasSec = bias;
  return S_OK;
}

// Opens a listing and returns its first item. A folder with nothing to list is a success with a
// null item and a null handle, so callers must test the item, not just the result. The unique_ptr
// owns the context until an item has been made, so an earlier return frees it.
HRESULT CWinAPIFileSystemImpl::FindFirstItemImpl(ISyncPathAttribute* folder, SyncFindHandle* handle,
                                                 ISyncItemCharacteristics** item) {
  if (!handle || !item) return QV_FS_ERROR("FindFirstItemImpl");
  *handle = nullptr;
  *item = nullptr;
  std::string path;
  if (Failed(CreateFullPath(folder, path))) return E_FAIL;
  auto context = std::make_unique<CWinAPIFindContext>();
  HRESULT hr = context->scan.Open(path);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::findfirstitem");
  context->folder = ComPtr(folder);
  FindData found;
  hr = context->scan.Next(found);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::findnextitem_check");
  if (hr == S_FALSE) return ListingStatus(context->scan, path);
  // The handle is given out once this succeeds; from then on the caller must pass it to
  // FindCloseItemImpl, even after the listing has ended or failed.
  hr = MakeCharacteristics(found, folder, nullptr, item);
  if (Failed(hr)) return hr;
  *handle = context.release();
  return S_OK;
}

// The end of the listing is a success with a null item, not an error. The handle stays open there,
// and after a failure too.
HRESULT CWinAPIFileSystemImpl::FindNextItemImpl(SyncFindHandle* handle,
                                                ISyncItemCharacteristics** item) {
  if (!handle || !*handle || !item) return QV_FS_ERROR("FindNextItemImpl");
  *item = nullptr;
  auto* context = static_cast<CWinAPIFindContext*>(*handle);
  FindData found;
  HRESULT hr = context->scan.Next(found);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::findnextitem");
  if (hr == S_FALSE) {
    std::string path;
    CreateFullPath(context->folder.Get(), path);
    return ListingStatus(context->scan, path);
  }
  return MakeCharacteristics(found, context->folder.Get(), nullptr, item);
}

// A null handle, as an empty folder leaves it, answers E_FAIL without publishing an error.
HRESULT CWinAPIFileSystemImpl::FindCloseItemImpl(SyncFindHandle handle) {
  if (!handle) return E_FAIL;
  delete static_cast<CWinAPIFindContext*>(handle);
  return S_OK;
}

HRESULT CWinAPIFileSystemImpl::GetItemCharacteristicsImpl(ISyncPathAttribute* path,
                                                          ISyncItemCharacteristics** item) {
  std::string fullPath;
  if (!path || Failed(CreateFullPath(path, fullPath)))
    return QV_FS_ERROR("GetItemCharacteristicsImpl");
  FindData found;
  const HRESULT hr = DescribePath(fullPath, found);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::itemchar::get_info");
  // With a null out pointer the call is just a test that the path can be described.
  if (!item) return S_OK;
  // The item's own path is its location, not a child of it named after itself.
  return MakeCharacteristics(found, nullptr, path, item);
}

// Makes an item for a path without looking at the disk, so the path need not exist yet. The item
// gets the name-case setting, the location and, on local-time volumes, the bias; no size, times or
// attributes are read.
HRESULT CWinAPIFileSystemImpl::CreateSynchronizationItemImpl(ISyncPathAttribute* path,
                                                             ISyncItemCharacteristics** item) {
  CSyncFileSystemItemCharacteristics* created = nullptr;
  if (!item || Failed(CSyncFileSystemItemCharacteristics::CreateInstance(&created)))
    return QV_FS_ERROR("CreateSynchronizationItemImpl");
  ComPtr<ISyncItemCharacteristics> kept(created);
  created->SetFoldNameCase(m_bFoldNameCase);
  created->SetLocation(path);
  if (Failed(InitializeBiasCharacteristic(created)))
    return QV_FS_ERROR("CreateSynchronizationItemImpl");
  *item = kept.Detach();
  return S_OK;
}

HRESULT CWinAPIFileSystemImpl::CreatePathAttributeImpl(ISyncAttribute* name,
                                                       ISyncPathAttribute* parent,
                                                       ISyncPathAttribute** path) {
  // A null parent means the root. The default is filled in before the check, so a null parent is
  // refused only while no root path is set.
  if (!parent) parent = m_spRootPath.Get();
  if (!parent || !path) return QV_FS_ERROR("CreatePathAttributeImpl");
  if (!CreateChildPathAttribute(parent, name, path, m_bFoldNameCase))
    return ReportSyncError(E_FAIL, nullptr, "fs::CreatePathAttributeImpl");
  return S_OK;
}

// A root that cannot be described is not an error: its item is made from an invented folder
// record, and m_bRootExists remembers the difference. InitializeLocalFileTime must run earlier if
// the root item is to carry the bias.
HRESULT CWinAPIFileSystemImpl::InitializeRootCharacteristics(ISyncItemCharacteristics** root) {
  FindData found;
  if (Failed(CheckPath(m_StrRootPath)))
    return ReportSyncError(E_FAIL, nullptr, "fs::InitializeRootCharacteristics::conversion");
  if (Failed(DescribePath(m_StrRootPath, found))) {
    found = FindData{};
    found.dwFileAttributes = kFileAttributeDirectory;
    // The name is the whole root path, not its last leg, cut to its first 259 bytes.
    found.cFileName = m_StrRootPath.substr(0, 259);
    m_bRootExists = 0;
  } else {
    m_bRootExists = 1;
  }
  if (Failed(MakeCharacteristics(found, nullptr, nullptr, root)))
    return ReportSyncError(E_FAIL, nullptr, "fs::InitRoot::::CreateSyncFileCharacteristics");
  return S_OK;
}

}  // namespace qv
