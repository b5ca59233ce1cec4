// Copies into, out of and between the drive storages. New content goes to a
// temporary file on the destination's volume, which is renamed over the
// destination in one step: a failed, cancelled or interrupted copy leaves the
// destination as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "attributes/AttributeHelpers.h"
#include "attributes/PathHelpers.h"
#include "framework/system/SystemPaths.h"
#include "platform/DurableBatch.h"
#include "platform/ErrorCodes.h"
#include "platform/FileCopy.h"
#include "platform/FileSecurity.h"
#include "platform/FileTime.h"
#include "platform/FolderScan.h"
#include "platform/Guid.h"
#include "platform/LongPaths.h"
#include "platform/Paths.h"
#include "storage/BackendHelpers.h"
#include "storage/StorageResults.h"
#include "storage/local/FileSystemImpl.h"
#include "storage/local/TemporaryNames.h"
#include "storage/local/VersionPolicies.h"

namespace qv {
namespace {

#define QV_FS_ERROR(operation) QV_STORAGE_GENERAL_ERROR("CWinAPIFileSystemImpl::" operation)

constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020);
constexpr uint64_t kTwoSeconds = 20'000'000;

bool Exists(const std::string& path) {
  struct stat info {};
  return longpath::Lstat(path, info) == 0;
}

uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// The progress of one copy goes to the backend, which asks its sinks.
class BackendProgress final : public FileCopyProgress {
 public:
  explicit BackendProgress(CWinAPIFileSystemImpl& owner) : owner_(owner) {}
  bool OnCopyProgress(uint64_t total, uint64_t done) override {
    return owner_.OnCopyProgress(total, done) == 1;
  }

 private:
  CWinAPIFileSystemImpl& owner_;
};

// A copy answers a sharing violation when its source changed while it was
// read (it grew, or was written or replaced): the item fails with a text
// that says so, and the next run copies it again.
HRESULT CopyFailure(HRESULT hr, const std::string& from, const char* label) {
  if (hr == kSharingViolation)
    return ReportSyncErrorWithText(hr, from.c_str(), label, CID("fs_source_changed"));
  return ReportSyncError(hr, nullptr, label);
}

// The item-lost code replaces a failure once the old content is gone.
HRESULT LostOr(HRESULT hr, bool existed, const std::string& target) {
  return existed && !Exists(target) ? kSyncSourceItemLost : hr;
}

// Keeps the old version, then puts the temporary file in the destination's
// place; the temporary file goes on every failure.
HRESULT MoveToDestination(ISyncPhysicalSystem* self, ISyncVersionPolicy* policy,
                          ISyncPathAttribute* target, bool existed, const std::string& temp,
                          const std::string& to) {
  HRESULT hr = existed ? KeepVersion(self, policy, target) : S_OK;
  if (Succeeded(hr)) {
    hr = ReplaceByRename(temp, to);
    if (Failed(hr))
      hr = ReportSyncError(LostOr(hr, existed, to), nullptr, "fs::movetodest::movefileex_failed");
  }
  if (Failed(hr)) longpath::Unlink(temp);
  return hr;
}

// The snapshot object another local drive publishes in its attribute map.
ComPtr<IVolumeSnapshot> PublishedSnapshot(ISyncPhysicalSystem* source) {
  const ComPtr<ISyncAttributeMap> map = QueryAs<ISyncAttributeMap>(source);
  ComPtr<ISyncAttribute> value;
  if (!map || map->GetElement(CID(IID_IVolumeSnapshot), value.Out()) != S_OK) return {};
  const ComPtr<ISyncInterfaceAttribute> holder = QueryAs<ISyncInterfaceAttribute>(value);
  void* snapshot = nullptr;
  if (!holder || Failed(holder->QueryObject(IID_IVolumeSnapshot, &snapshot))) return {};
  return ComPtr<IVolumeSnapshot>::Adopt(static_cast<IVolumeSnapshot*>(snapshot));
}

}  // namespace

bool CWinAPIFileSystemImpl::MakeTempFileName(std::string& name) {
  if (m_StrTempFolder.empty()) return false;
  name = FreeTemporaryName(m_StrTempFolder);
  return !name.empty() && CheckPath(name) == S_OK;
}

HRESULT CWinAPIFileSystemImpl::CopyFileWithProgress(const std::string& from, const std::string& to,
                                                    FileCopyOptions options) {
  // Every copy here is renamed over a final name next: a crash after the
  // rename must find the whole content under it. Only a copy whose batch
  // flushes it before the rename goes without.
  BackendProgress progress(*this);
  options.progress = &progress;
  return CopyFileToNew(from, to, options);
}

HRESULT CWinAPIFileSystemImpl::CopyItemImpl(ISyncPhysicalSystem* self, ISyncPathAttribute* target,
                                            ISyncPhysicalSystem* source,
                                            ISyncPathAttribute* sourcePath,
                                            ISyncItemCharacteristics* sourceItem,
                                            ISyncVersionPolicy* policy,
                                            ISyncItemCharacteristics** created) {
  const HRESULT lock = RefreshLock();
  if (Failed(lock)) return lock;
  if (!IsLocalDrive(source))
    return GetDataAndCopy(self, target, source, sourcePath, sourceItem, policy, created);
  if (!IsSameSimilarType(self, source)) return E_FAIL;
  return CopyExplicitData(self, target, source, sourcePath, sourceItem, policy, created);
}

HRESULT CWinAPIFileSystemImpl::CopyExplicitData(
    ISyncPhysicalSystem* self, ISyncPathAttribute* target, ISyncPhysicalSystem* source,
    ISyncPathAttribute* sourcePath, ISyncItemCharacteristics* sourceItem,
    ISyncVersionPolicy* policy, ISyncItemCharacteristics** created) {
  ComPtr<ISyncPathAttribute> location(sourcePath);
  if (!location && sourceItem && Failed(sourceItem->GetLocation(location.Out())))
    return QV_FS_ERROR("CopyExplicitData");
  if (!location) return QV_FS_ERROR("CopyExplicitData");
  ComPtr<ISyncAttribute> sourceId;
  std::string from, to;
  if (Failed(source->GetPathID(location.Get(), sourceId.Out())) ||
      Failed(GetStringAttributeText(sourceId.Get(), from)))
    return QV_FS_ERROR("CopyExplicitData");
  if (Failed(CreateFullPath(target, to))) return QV_FS_ERROR("CopyExplicitData");
  if (from.empty() || to.empty())
    return ReportSyncError(E_FAIL, nullptr, "fs::copyitem::empty name");
  if (Failed(CheckPath(from)))
    return ReportSyncError(E_FAIL, nullptr, "fs::copyitem::src_conversion");
  std::string temp;
  if (!MakeTempFileName(temp))
    return ReportSyncError(E_FAIL, nullptr, "fs::copyitem::CreateTmpFile");
  HRESULT hr = CreateSyncFolderRoot(source);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::copyitem::CreateRootFolder");
  hr = CreateTempFolder();
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::copyitem::DaCreateFolderEx");

  uint64_t lastWrite = 0;
  if (sourceItem && Failed(GetLastModificationFileTime(sourceItem, &lastWrite)))
    return QV_FS_ERROR("CopyExplicitData");

  struct stat targetInfo {};
  const bool existed = longpath::Lstat(to, targetInfo) == 0;
  if (existed && S_ISDIR(targetInfo.st_mode))
    return ReportSyncError(HResultFromErrno(EISDIR), nullptr, "fs::copyitem::access_denied");

  // A copy on a worker that batches flushes leaves its rename to the batch;
  // one that reads or replaces a name the batch still owes waits for it.
  DurableBatch* batch = DurableBatch::OfferedTo(self);
  if (batch && (batch->Holds(from) || batch->Holds(to))) batch->Complete();
  // A batched copy's temporary stays open for its flush.
  std::optional<struct stat> written;
  int open = -1;
  hr = CopyFileWithProgress(
      from, temp, {.flush = !batch, .written = &written, .keptOpen = batch ? &open : nullptr});
  if (hr == kSharingViolation) {
    batch = nullptr;  // the snapshot's copy is finished here, as it always was
    // A source that cannot be read whole may still be had from a snapshot.
    const ComPtr<IVolumeSnapshot> snapshot = PublishedSnapshot(source);
    if (!snapshot) return CopyFailure(hr, from, "fs::copyitem::copyfile_failed");
    const char* step = "";
    hr = snapshot->IsInitialized() ? S_OK : snapshot->InitializeSnapshot(from.c_str(), &step);
    if (Succeeded(hr)) hr = snapshot->CopySnapshotFile(from.c_str(), temp.c_str(), &step);
    if (Failed(hr)) {
      longpath::Unlink(temp);
      return ReportSyncErrorFormat(hr, nullptr, "%s, vss::%s", "fs::copyitem::copyfile_failed",
                                   step);
    }
  } else if (Failed(hr)) {
    return ReportSyncError(hr, nullptr, "fs::copyitem::copyfile_failed");
  }
  // The renamed file keeps the status its temporary was written with, so it
  // is not looked at once more, unless a file system that keeps a hidden
  // attribute may give one to its new name, or the rename changes the change
  // time its stamp is made of.
  std::optional<FindData> described;
  if (written && !m_bTempFolderKeepsHidden && !m_bKeepsChangeStamps)
    FillFindData(*written, {}, false, described.emplace());
  auto finish = [this, keepSelf = ComPtr<ISyncPhysicalSystem>(self),
                 keepPolicy = ComPtr<ISyncVersionPolicy>(policy),
                 keepTarget = ComPtr<ISyncPathAttribute>(target), existed, temp, from, to,
                 lastWrite, created, described](HRESULT flushed) mutable {
    if (Failed(flushed)) {
      longpath::Unlink(temp);
      return ReportSyncError(flushed, nullptr, "fs::copyitem::copyfile_failed");
    }
    HRESULT moved =
        MoveToDestination(keepSelf.Get(), keepPolicy.Get(), keepTarget.Get(), existed, temp, to);
    if (Failed(moved)) return moved;
    if (!lastWrite) {
      FindData copied;
      if (Succeeded(DescribePath(to, copied))) lastWrite = copied.ftLastWriteTime;
    }
    // Owners first: setting them changes the change time the stamp is made of.
    if (m_bKeepSecurity) CopyOwnerAndAccessLists(from, to);
    return CreateCharacteristicsAndSetAltTime(to, keepTarget.Get(), lastWrite, created, described);
  };
  if (!batch) return finish(S_OK);
  std::string finalName = to;
  OpenTemporary openFile;
  if (open >= 0 && written)
    openFile = {open, written->st_dev, static_cast<uint64_t>(written->st_size)};
  else if (open >= 0)
    close(open);
  batch->Defer(std::move(temp), std::move(finalName), std::move(finish), openFile);
  return kLeftToDurableBatch;
}

HRESULT CWinAPIFileSystemImpl::GetDataAndCopy(ISyncPhysicalSystem* self, ISyncPathAttribute* target,
                                              ISyncPhysicalSystem* source,
                                              ISyncPathAttribute* sourcePath,
                                              ISyncItemCharacteristics* sourceItem,
                                              ISyncVersionPolicy* policy,
                                              ISyncItemCharacteristics** created) {
  std::string temp, to;
  if (!MakeTempFileName(temp))
    return ReportSyncError(E_FAIL, nullptr, "fs::get_copy::CreateTmpFile");
  HRESULT hr = CreateSyncFolderRoot(source);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::get_copy::CreateRootFolder");
  hr = CreateTempFolder();
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::get_copy::DaCreateFolderEx");
  ComPtr<ISyncPathAttribute> location(sourcePath);
  if (!location && sourceItem && Failed(sourceItem->GetLocation(location.Out())))
    return QV_FS_ERROR("GetDataAndCopy");
  if (!location || !source) return QV_FS_ERROR("GetDataAndCopy");
  hr = GetItemAsListed(source, location.Get(), temp.c_str(), sourceItem);
  if (Failed(hr)) {
    longpath::Unlink(temp);
    return hr;
  }
  if (!IsSameSimilarType(self, source)) {
    longpath::Unlink(temp);
    return E_FAIL;
  }
  if (Failed(CreateFullPath(target, to))) {
    longpath::Unlink(temp);
    return QV_FS_ERROR("GetDataAndCopy");
  }
  uint64_t lastWrite = CurrentFileTime();
  if (sourceItem && Failed(GetLastModificationFileTime(sourceItem, &lastWrite))) {
    longpath::Unlink(temp);
    return QV_FS_ERROR("GetDataAndCopy");
  }
  const bool existed = Exists(to);
  hr = MoveToDestination(self, policy, target, existed, temp, to);
  if (Failed(hr)) return hr;
  return CreateCharacteristicsAndSetAltTime(to, target, lastWrite, created);
}

HRESULT CWinAPIFileSystemImpl::CreateCharacteristicsAndSetAltTime(
    const std::string& target, ISyncPathAttribute* targetPath, uint64_t lastWrite,
    ISyncItemCharacteristics** created, std::optional<FindData> described) {
  FindData found;
  HRESULT hr = described ? S_OK : DescribePath(target, found);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::create_char::getattr_failed");
  if (described) found = std::move(*described);
  uint64_t alternative = 0;
  if (lastWrite && Distance(found.ftLastWriteTime, lastWrite) > kTwoSeconds) {
    if (Failed(SetLastWriteFileTime(target, lastWrite))) return S_OK;
    hr = DescribePath(target, found);
    if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::create_char::getattr_failed2");
    // A file system that keeps coarser times: the source's time stands, the
    // file's own goes beside it.
    if (Distance(found.ftLastWriteTime, lastWrite) > kTwoSeconds) {
      alternative = found.ftLastWriteTime;
      found.ftLastWriteTime = lastWrite;
    }
  }
  const char* name = nullptr;
  if (Failed(GetNameFromPath(targetPath, &name)))
    return QV_FS_ERROR("CreateCharacteristicsAndSetAltTime");
  found.cFileName = name;
  if (!created) return S_OK;
  hr = MakeCharacteristics(found, nullptr, targetPath, created);
  if (Failed(hr)) return hr;
  if (alternative && Failed(InitializeAlternativeFileTime(*created, &alternative)))
    return QV_FS_ERROR("CreateCharacteristicsAndSetAltTime");
  return S_OK;
}

HRESULT CWinAPIFileSystemImpl::GetItemImpl(ISyncPathAttribute* path, const char* localFile) {
  std::string from;
  if (!localFile || Failed(CreateFullPath(path, from))) return QV_FS_ERROR("GetItemImpl");
  const std::string to = localFile;
  HRESULT hr = CreateParentFolder(kPathSeparator, to);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::getitem::col");
  if (Failed(CheckPath(to)) || Failed(CheckPath(from)))
    return ReportSyncError(E_FAIL, nullptr, "fs::getitem::conversion");
  // Other storages cannot hold a link; they report and skip it.
  if (longpath::IsLink(from))
    return ReportSyncError(HResultFromWin32(kWin32NotSupported), nullptr, "fs::getitem::link");
  const PathParts parts = SplitPath(to);
  std::string temp;
  const std::array<uint8_t, 16> guid = NewGuid();
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%02X%02X%02X%02X.tmp", guid[0], guid[1], guid[2], guid[3]);
  temp = JoinPath(parts.parent, "." + parts.name + suffix);
  hr = CopyFileWithProgress(from, temp);
  if (Succeeded(hr)) {
    hr = ReplaceByRename(temp, to);
    if (Failed(hr)) longpath::Unlink(temp);
  }
  if (Failed(hr)) return CopyFailure(hr, from, "fs::getitem::copyfile_failed");
  return S_OK;
}

HRESULT CWinAPIFileSystemImpl::PutItemImpl(ISyncPhysicalSystem* self, const char* localFile,
                                           ISyncPathAttribute* path) {
  if (!localFile || Failed(CheckPath(localFile)))
    return ReportSyncError(E_FAIL, nullptr, "fs::putitem::dst_conversion");
  HRESULT hr = CreateSyncFolderRoot(self);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::putitem::root");
  hr = CreateTempFolder();
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::putitem::tmp");
  std::string temp, to;
  if (!MakeTempFileName(temp)) return ReportSyncError(E_FAIL, nullptr, "fs::putitem::tmp2");
  if (Failed(CreateFullPath(path, to))) return QV_FS_ERROR("PutItemImpl");
  hr = CreateParentFolder(kPathSeparator, to);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::putitem::col");
  hr = CopyFileWithProgress(localFile, temp);
  if (Failed(hr)) return CopyFailure(hr, localFile, "fs::putitem::copyfile_failed");
  hr = ReplaceByRename(temp, to);
  if (Failed(hr)) {
    longpath::Unlink(temp);
    return ReportSyncError(hr, nullptr, "fs::movetodest::movefileex_failed");
  }
  return S_OK;
}

}  // namespace qv
