// Folders, deletion, moves and the metadata folder of the drive storages.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "attributes/AttributeHelpers.h"
#include "attributes/PathHelpers.h"
#include "framework/system/SystemDeletion.h"
#include "framework/system/SystemPaths.h"
#include "platform/AtomicFile.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSecurity.h"
#include "platform/FileTimeStep.h"
#include "platform/FolderListing.h"
#include "platform/FolderScan.h"
#include "platform/HiddenAttribute.h"
#include "platform/LongPaths.h"
#include "platform/Paths.h"
#include "platform/RenameAside.h"
#include "platform/Volume.h"
#include "storage/BackendFolders.h"
#include "storage/local/FileSystemImpl.h"
#include "storage/local/TemporaryNames.h"
#include "storage/local/VersionPolicies.h"

namespace qv {
namespace {

// The name is joined to the prefix as adjacent string literals, so the argument has to be a
// literal.
#define QV_FS_ERROR(operation) QV_STORAGE_GENERAL_ERROR("CWinAPIFileSystemImpl::" operation)

// Lstat does not follow links, so a link to a folder is not a folder here. The clean-up and the
// folder creation below depend on that.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return longpath::Lstat(path, info) == 0 && S_ISDIR(info.st_mode);
}

// The callers use the text as a path on this machine, so they ask for it only after IsLocalDrive
// has accepted the storage.
HRESULT HumanReadableText(ISyncPhysicalSystem* storage, ISyncPathAttribute* path,
                          std::string& text) {
  ComPtr<ISyncAttribute> value;
  if (Failed(storage->GetHumanReadablePath(path, value.Out()))) return E_FAIL;
  return GetStringAttributeText(value.Get(), text);
}

}  // namespace

// A null storage, or one that cannot tell its type, counts as not local. Callers then create plain
// folders instead of copying attributes from the source.
bool IsLocalDrive(ISyncPhysicalSystem* storage) {
  int32_t type = 0;
  return storage && Succeeded(storage->GetExplicitType(&type)) && type >= 1 && type <= 3;
}

// Works out the session's paths from the root: metadata folder and file, versions and temporaries.
// The old ones are dropped first, so a failure midway leaves none from an earlier session.
// CheckOwnFolders, CreateTempFolder and the clean-up all use the results.
HRESULT CWinAPIFileSystemImpl::InitializePathFolder() {
  if (!m_spRootPath) return QV_FS_ERROR("InitializePathFolder");
  m_spMetadataFolder.Reset();
  m_spMetadataFile.Reset();
  m_spVersioningFolder.Reset();
  m_spTempFolder.Reset();
  m_StrRootPath = m_spRootPath->FullPathText();
  if (m_StrRootPath.empty()) return QV_FS_ERROR("InitializePathFolder");
  // A job folder given as a link is the folder it names; links inside the
  // tree stay links.
  if (FindData root; Succeeded(DescribePath(m_StrRootPath, root)) &&
                     (root.dwFileAttributes & kFileAttributeReparsePoint) != 0) {
    // Only an exact S_OK replaces the root text; otherwise the path stays as it was given. A root
    // that does not exist yet cannot be described and is left alone too.
    if (std::string real; RealPathOf(m_StrRootPath, real) == S_OK) m_StrRootPath = std::move(real);
  }
  ISyncPathAttribute* root = m_spRootPath.Get();
  // Indexed by the value of MetadataPath, so the order has to follow that enumeration. The empty
  // first entry stands for None, which is never reported.
  static constexpr const char* kFailed[] = {"", "fs::InitPath::METADATA_FOLDER",
                                            "fs::InitPath::create_metadata_def",
                                            "fs::InitPath::versioning", "fs::InitPath::create_tmp_def"};
  if (const MetadataPath failed = AddMetadataPaths(
          root, m_bFoldNameCase, m_spMetadataFolder.Out(), m_spMetadataFile.Out(),
          m_spVersioningFolder.Out(), m_spTempFolder.Out());
      failed != MetadataPath::None)
    return ReportSyncError(HResultFromWin32(3), nullptr, kFailed[static_cast<int>(failed)]);
  // The temporary folder may be a different one now, so CreateTempFolder has to make sure of it
  // again.
  m_bTempFolderExists = false;
  if (Failed(CreateFullPath(m_spTempFolder.Get(), m_StrTempFolder)))
    return ReportSyncError(HResultFromWin32(3), nullptr, "fs::InitPath::create_full_tmp_def");
  std::string metadata;
  if (Failed(CreateFullPath(m_spMetadataFolder.Get(), metadata)))
    return ReportSyncError(HResultFromWin32(3), nullptr, "fs::InitPath::METADATA_FOLDER");
  // The old guard ends before the new one starts, even when both are for the same folder.
  m_OwnFolderGuard.reset();
  m_OwnFolderGuard.emplace(metadata);
  return S_OK;
}

// Refuses the session when the metadata folder, or an entry directly inside it, is a link, since
// the session's writes and deletions would then land somewhere else. Deeper levels are not looked
// at. A metadata folder that does not exist yet passes.
HRESULT CWinAPIFileSystemImpl::CheckOwnFolders() {
  std::string folder;
  if (Failed(CreateFullPath(m_spMetadataFolder.Get(), folder)))
    return QV_FS_ERROR("CheckOwnFolders");
  std::vector<std::string> own{folder};
  struct stat info {};
  // A metadata folder that is itself a link is not listed; the loop below finds it as the first
  // entry and reports it.
  if (longpath::Lstat(folder, info) == 0 && S_ISDIR(info.st_mode)) {
    std::vector<std::string> names;
    if (const HRESULT listed = ListFolderNames(folder, names); Failed(listed))
      return ReportSyncError(listed, folder.c_str(), "fs::InitPath::own_folders");
    for (const std::string& name : names) own.push_back(JoinPath(folder, name));
  }
  for (const std::string& path : own)
    if (longpath::Lstat(path, info) == 0 && S_ISLNK(info.st_mode))
      return ReportSyncErrorWithText(HResultFromErrno(ELOOP), path.c_str(),
                                     "fs::InitPath::own_folder_link", CID("fs_own_folder_link"));
  return S_OK;
}

// The lock is released after the temporary folder and the snapshot are gone, so another client
// cannot start while they are being removed. Failures of these steps are not reported: the session
// counts as closed in any case.
HRESULT CWinAPIFileSystemImpl::CloseSessionImpl() {
  if (!m_StrTempFolder.empty()) DeleteFolderTree(m_StrTempFolder);
  m_bTempFolderExists = false;
  if (m_spShadowCopy) {
    if (m_spShadowCopy->IsInitialized()) m_spShadowCopy->DeleteSnapshot(nullptr);
    m_spShadowCopy.Reset();
  }
  ReleaseLock();
  m_bSessionOpened = 0;
  return S_OK;
}

// Removes what an interrupted session left behind. It runs only under the session lock and before
// anything new is put into the temporary folder.
void CWinAPIFileSystemImpl::RemoveLeftTemporaries() {
  if (!m_StrTempFolder.empty() && IsFolder(m_StrTempFolder)) DeleteFolderTree(m_StrTempFolder);
  m_bTempFolderExists = false;
  // The second clean-up covers temporaries that belong to the metadata file. The call needs its
  // qv:: prefix, because this method hides the free function of the same name.
  std::string metadata;
  if (m_spMetadataFile && Succeeded(CreateFullPath(m_spMetadataFile.Get(), metadata)))
    qv::RemoveLeftTemporaries(metadata);
}

// Measures how finely the file system stores file times, with a probe file in the temporary
// folder, and attaches the step to the root item. It is optional: each obstacle just leaves the
// entry out.
void CWinAPIFileSystemImpl::PublishTimeStep(ISyncItemCharacteristics* root) {
  std::string metadata;
  // A new tree gets no metadata folder before it has something to keep there.
  if (!root || !m_spMetadataFolder || Failed(CreateFullPath(m_spMetadataFolder.Get(), metadata)) ||
      !IsFolder(metadata) || Failed(CreateTempFolder()))
    return;
  // A probe left by a killed run goes with the temporary folder at the next session.
  const std::string probe = FreeTemporaryName(m_StrTempFolder);
  // No free name or a step of 0 means that nothing was measured, and the root then carries no
  // entry instead of a false 0.
  if (const int64_t step = probe.empty() ? 0 : ProbeFileTimeStep(probe))
    SetNumberEntry(root, kItemTimeStep, static_cast<uint64_t>(step));
}

// Cheap to call before each use, since the flag skips the work after the first success. A failure
// leaves the flag false, so the next call tries again. Whether the hidden attribute may be kept is
// asked only once the folder is there.
HRESULT CWinAPIFileSystemImpl::CreateTempFolder() {
  if (m_bTempFolderExists) return S_OK;
  const HRESULT hr = CreateFolderWithParents(m_StrTempFolder);
  m_bTempFolderExists = Succeeded(hr);
  if (m_bTempFolderExists) m_bTempFolderKeepsHidden = MayKeepHiddenAttribute(m_StrTempFolder);
  return hr;
}

// Creates the root once and remembers it. Attributes are taken over from the source's root only
// between local drives and with security kept; their failure does not fail the call, because the
// folder itself exists.
HRESULT CWinAPIFileSystemImpl::CreateSyncFolderRoot(ISyncPhysicalSystem* source) {
  if (m_bRootExists) return S_OK;
  const HRESULT hr = CreateFolderWithParents(m_StrRootPath);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::CreateSyncFolderRoot::root");
  m_bRootExists = 1;
  if (source && IsLocalDrive(source) && m_bKeepSecurity) {
    ComPtr<ISyncPathAttribute> sourceRoot;
    std::string sourceText;
    if (Succeeded(source->GetSpecialPath(kSpecialPathRoot, sourceRoot.Out())) && sourceRoot &&
        Succeeded(HumanReadableText(source, sourceRoot.Get(), sourceText))) {
      CopyModeAndTimes(sourceText, m_StrRootPath);
      CopyOwnerAndAccessLists(sourceText, m_StrRootPath);
    }
  }
  return S_OK;
}

// Creates the target and its missing parents, each with the attributes of the source folder at the
// same level. With root /r and source /s/a/b, target /r/a/b first fails with ENOENT, /r/a is then
// made like /s/a, and the target is tried again.
HRESULT CWinAPIFileSystemImpl::CreateFolderLikeSource(const std::string& source,
                                                      const std::string& target) {
  if (Failed(CheckPath(target))) return E_FAIL;
  // A folder that is there already keeps its mode, times and owner.
  if (IsFolder(target)) return S_OK;
  if (Failed(CheckPath(source))) return E_FAIL;
  // Only the owner can enter the new folder until the source's mode is copied below.
  if (longpath::Mkdir(target, 0700) != 0) {
    // Saved at once, since the path work that follows may change errno.
    const int error = errno;
    const PathParts targetParts = SplitPath(target);
    const PathParts sourceParts = SplitPath(source);
    // Never above the storage's root.
    if (error != ENOENT || targetParts.parent.size() < m_StrRootPath.size())
      return HResultFromErrno(error);
    const HRESULT hr = CreateFolderLikeSource(sourceParts.parent, targetParts.parent);
    if (Failed(hr)) return hr;
    if (longpath::Mkdir(target, 0700) != 0) return HResultFromErrno(errno);
  }
  // Mode and times are copied always, owner and access lists only when security is kept. The root
  // folder differs: it takes over neither unless security is kept.
  CopyModeAndTimes(source, target);
  if (m_bKeepSecurity) CopyOwnerAndAccessLists(source, target);
  return S_OK;
}

HRESULT CWinAPIFileSystemImpl::CreateCollectionImpl(ISyncPhysicalSystem* self,
                                                    ISyncPhysicalSystem* source,
                                                    ISyncPathAttribute* path,
                                                    ISyncItemCharacteristics** created) {
  // The lock is prolonged before anything on the disk changes; if it cannot be, nothing is
  // created.
  const HRESULT lock = RefreshLock();
  if (Failed(lock)) return lock;
  HRESULT hr = CreateSyncFolderRoot(source);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::CreateCollectionImpl::CreateRootFolder");
  std::string full;
  if (Failed(CreateFullPath(path, full))) return QV_FS_ERROR("CreateCollectionImpl");
  std::string sourceFolder;
  // A folder that is there already is no failure: the look-up below decides,
  // and tells why it could not be made when it is not there.
  HRESULT made = S_OK;
  // Within one storage, or from a source that is not local, there is no separate source folder to
  // imitate, and a plain folder is made.
  if (source && IsLocalDrive(source) && source != self) {
    if (Failed(HumanReadableText(source, path, sourceFolder)) || sourceFolder.empty())
      return QV_FS_ERROR("CreateCollectionImpl");
    made = CreateFolderLikeSource(sourceFolder, full);
  } else {
    made = CreateFolderWithParents(full);
  }
  FindData found;
  hr = DescribePath(full, found);
  if (Failed(hr))
    return ReportSyncError(Failed(made) ? made : hr, nullptr, "fs::CreateCollectionImpl::get_info");
  // The folder is made and checked even if the caller wants no description of it.
  if (!created) return S_OK;
  return MakeCharacteristics(found, nullptr, path, created);
}

// Deletes a file or a whole folder tree. The order matters: first the lock, then the old version,
// and the deletion last.
HRESULT CWinAPIFileSystemImpl::DeleteItemImpl(ISyncPhysicalSystem* self, ISyncPathAttribute* path,
                                              ISyncVersionPolicy* policy) {
  if (!path) return QV_FS_ERROR("DeleteItemImpl");
  const HRESULT lock = RefreshLock();
  if (Failed(lock)) return lock;
  std::string full;
  if (Failed(CreateFullPath(path, full))) return QV_FS_ERROR("DeleteItemImpl");
  // If the old version cannot be kept, the deletion is called off and the item stays where it is.
  const HRESULT kept = KeepVersion(self, policy, path);
  if (Failed(kept)) return kept;
  return DeleteFolderTree(full);
}

// RenameNoReplace returns an errno value, not an HRESULT, with 0 for success. A taken target name
// therefore reaches the caller as an error, and both items stay as they were.
HRESULT CWinAPIFileSystemImpl::MoveItemImpl(ISyncPathAttribute* from, ISyncPathAttribute* to) {
  std::string source, target;
  if (Failed(CreateFullPath(from, source)) || Failed(CreateFullPath(to, target)))
    return QV_FS_ERROR("MoveItemImpl");
  // A move never replaces what is there under the new name.
  if (const int error = RenameNoReplace(source, target); error != 0)
    return ReportSyncError(HResultFromErrno(error), nullptr, "fs::moveitem");
  return S_OK;
}

}  // namespace qv
