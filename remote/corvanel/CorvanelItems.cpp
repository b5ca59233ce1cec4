// The item operations of the storage-server backend: whole files through
// local files, folders, moves and deletions.
#include "attributes/AttributeHelpers.h"
#include "attributes/StorageDescriptors.h"
#include "attributes/PathHelpers.h"
#include "attributes/SyncBufferFiles.h"
#include "net/corvanel/CorvanelFiles.h"
#include "platform/Guid.h"
#include "platform/TempFile.h"
#include "storage/BackendHelpers.h"
#include "storage/local/VersionPolicies.h"
#include "remote/corvanel/CorvanelPhysicalSystem.h"

// The class name is joined on by literal concatenation, so the operation must be a string literal:
// "ReadItem" becomes "CCorvanelPhysicalSystem::ReadItem".
#define QV_CV_ERROR(operation) QV_STORAGE_GENERAL_ERROR("CCorvanelPhysicalSystem::" operation)

namespace qv {

using namespace corvanel;

// Makes the location's root folder before the first write and remembers that in m_bRootFolderMade,
// so later writes skip the server call. A failure leaves the flag unset and the next write tries
// again. Callers check Session() first, because the folder call uses m_Session.
HRESULT CCorvanelPhysicalSystem::EnsureRootFolder() {
  if (m_bRootFolderMade) return S_OK;
  if (const HRESULT made = CreateFolderWithParents(m_StrRootPath, "cv::rootfolder"); Failed(made))
    return made;
  m_bRootFolderMade = 1;
  return S_OK;
}

// Tries the full path first and climbs only on kNotFound, so a folder whose parent exists costs
// one call. With only "/a" present, "/a/b/c" is not found, the recursion makes "/a/b", and the
// second try makes "/a/b/c". Each recursion works on a shorter path, so the climb ends.
HRESULT CCorvanelPhysicalSystem::CreateFolderWithParents(const std::string& folder,
                                                         const char* label) {
  if (folder.empty() || folder == "/") return S_OK;
  CorvanelStatus status = CorvanelCreateFolder(m_Session.get(), folder);
  // A folder whose own parent is missing gets that parent first.
  if (status == kNotFound) {
    const size_t slash = folder.rfind('/');
    // "/a" has its only slash at 0 and so no parent to make; its kNotFound stays and is reported
    // below.
    if (slash != std::string::npos && slash > 0) {
      if (const HRESULT parent = CreateFolderWithParents(folder.substr(0, slash), label);
          Failed(parent))
        return parent;
      status = CorvanelCreateFolder(m_Session.get(), folder);
    }
  }
  return status == kSuccess ? S_OK : Fail(status, label);
}

// Makes the folder that is to hold the item, with its missing ancestors. A path without a parent
// is a general error, not a success. The session is not checked here, so callers must have done
// that before.
HRESULT CCorvanelPhysicalSystem::CreateParentFolder(ISyncPathAttribute* path) {
  ComPtr<ISyncPathAttribute> parent;
  if (Failed(path->GetParentPath(parent.Out())) || !parent)
    return QV_CV_ERROR("CreateParentFolder");
  std::string remote;
  if (const HRESULT built = CreateFullPath(parent.Get(), &remote); Failed(built)) return built;
  return CreateFolderWithParents(remote, "cv::parentfolder");
}

// The contents go through a temporary local file, because CorvanelGetFile writes to a local path
// and not to a buffer.
HRESULT CCorvanelPhysicalSystem::ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer) {
  if (!path || !buffer) return QV_CV_ERROR("ReadItem");
  std::string remote;
  if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
  if (const HRESULT live = Session(); Failed(live)) return live;
  ScopedTempFile local;
  if (const HRESULT made = local.Create(); Failed(made))
    return ReportSyncError(made, nullptr, "cv::readitem");
  const CorvanelStatus status = CorvanelGetFile(m_Session.get(), remote, local.Path());
  // An absent file gets its own code, so callers can tell it from a failed transfer, which goes
  // through Fail.
  if (status == kNotFound)
    return ReportSyncError(E_FILE_NOT_FOUND, CorvanelStatusText(status).c_str(), "cv::readitem");
  if (status != kSuccess) return Fail(status, "cv::readitem");
  const char* label = nullptr;
  if (const HRESULT read = ReadFileToSyncBuffer(local.Path(), buffer, &label); Failed(read))
    return ReportSyncError(read, nullptr, label);
  return S_OK;
}

// Writes the buffer to a temporary local file and uploads that under the final name. The change
// policy is not consulted here: only the copies that go through PutAndDescribe keep a version of
// what they replace.
HRESULT CCorvanelPhysicalSystem::WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer) {
  if (!path || !buffer) return QV_CV_ERROR("WriteItem");
  if (const HRESULT live = Session(); Failed(live)) return live;
  if (const HRESULT root = EnsureRootFolder(); Failed(root)) return root;
  std::string remote;
  if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
  ScopedTempFile local;
  if (const HRESULT made = local.Create(); Failed(made))
    return ReportSyncError(made, nullptr, "cv::writeitem");
  // The local file is made before this step, so a failure to create it adds no parent folder on
  // the server.
  if (const HRESULT parent = CreateParentFolder(path); Failed(parent)) return parent;
  const char* label = nullptr;
  if (const HRESULT written = WriteSyncBufferToFile(local.Path(), buffer, &label); Failed(written))
    return ReportSyncError(written, nullptr, label);
  if (const CorvanelStatus status = CorvanelPutFile(m_Session.get(), local.Path(), remote);
      status != kSuccess)
    return Fail(status, "cv::writeitem");
  return S_OK;
}

// Downloads straight into the caller's file, with no temporary in between, and gives an absent
// item the same code as ReadItem does.
HRESULT CCorvanelPhysicalSystem::GetItem(ISyncPathAttribute* path, const char* localFile) {
  if (!path || !localFile) return QV_CV_ERROR("GetItem");
  std::string remote;
  if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
  if (const HRESULT live = Session(); Failed(live)) return live;
  const CorvanelStatus status = CorvanelGetFile(m_Session.get(), remote, localFile);
  if (status == kNotFound)
    return ReportSyncError(E_FILE_NOT_FOUND, CorvanelStatusText(status).c_str(), "cv::getitem");
  return status == kSuccess ? S_OK : Fail(status, "cv::getitem");
}

// Uploads directly to the final name, like WriteItem, without asking the change policy. The root
// folder comes before the parent folder, and both before the upload.
HRESULT CCorvanelPhysicalSystem::PutItem(const char* localFile, ISyncPathAttribute* path) {
  if (!path || !localFile) return QV_CV_ERROR("PutItem");
  if (const HRESULT live = Session(); Failed(live)) return live;
  if (const HRESULT root = EnsureRootFolder(); Failed(root)) return root;
  if (const HRESULT parent = CreateParentFolder(path); Failed(parent)) return parent;
  std::string remote;
  if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
  const CorvanelStatus status = CorvanelPutFile(m_Session.get(), localFile, remote);
  return status == kSuccess ? S_OK : Fail(status, "cv::putitem");
}

HRESULT CCorvanelPhysicalSystem::CopyItem(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                                          ISyncPathAttribute* sourcePath,
                                          ISyncItemCharacteristics* sourceCharacteristics,
                                          ISyncItemCharacteristics** created) {
  if (!target || !source || !sourcePath) return QV_CV_ERROR("CopyItem");
  int32_t type = 0;
  // A source on a drive can be uploaded from its own file, while any other is first fetched into a
  // temporary one. A source that cannot tell its type also takes the second way.
  if (Succeeded(source->GetExplicitType(&type)) && IsDriveType(type)) {
    // Answered without a report, unlike the general errors around it.
    if (!IsSameSimilarType(this, source)) return E_NOTIMPL;
    return CopyExplicitData(target, source, sourcePath, sourceCharacteristics, created);
  }
  return GetDataAndCopy(target, source, sourcePath, sourceCharacteristics, created);
}

// The common end of both copy ways: it prepares the folders, uploads the local file, with a
// version of the old target where a policy asks for one, and describes the result. A sourceTime of
// 0 means that no time is known.
HRESULT CCorvanelPhysicalSystem::PutAndDescribe(const std::string& local,
                                                ISyncPathAttribute* target, uint64_t sourceTime,
                                                const char* label,
                                                ISyncItemCharacteristics** created) {
  if (const HRESULT live = Session(); Failed(live)) return live;
  if (const HRESULT root = EnsureRootFolder(); Failed(root)) return root;
  if (const HRESULT parent = CreateParentFolder(target); Failed(parent)) return parent;
  std::string remote;
  if (const HRESULT built = CreateFullPath(target, &remote); Failed(built)) return built;
  // Only a target the server says is absent goes without a version.
  CorvanelItemInfo existing;
  // Without a change policy the query is skipped and the upload goes directly to the target. With
  // one, a query that fails for any reason other than kNotFound counts as an existing target, so
  // an old file is not overwritten on a doubtful answer.
  const HRESULT put =
      m_spChangePolicy && CorvanelGetItemInfo(m_Session.get(), remote, existing) != kNotFound
          ? PutBesideAndReplace(local, target, remote, label)
          : PutOrFail(local, remote, label);
  if (Failed(put)) return put;
  // A caller that wants no characteristics is spared the read-back; the upload itself is already
  // complete.
  if (!created) return S_OK;
  return GetItemInfoAndCreateCharacteristicsAndSetAltTime(
      remote, target, sourceTime ? &sourceTime : nullptr, created);
}

HRESULT CCorvanelPhysicalSystem::PutOrFail(const std::string& local, const std::string& remote,
                                           const char* label) {
  const CorvanelStatus status = CorvanelPutFile(m_Session.get(), local, remote);
  return status == kSuccess ? S_OK : Fail(status, label);
}

// Called only with a change policy set. It also needs m_spTempFolder, whose path becomes the
// folder for the temporary upload.
HRESULT CCorvanelPhysicalSystem::PutBesideAndReplace(const std::string& local,
                                                     ISyncPathAttribute* target,
                                                     const std::string& remote,
                                                     const char* label) {
  // The new contents go up whole beside the old file first, so a run stopped
  // or killed on the way leaves the old one where it was; only then does it
  // go into the versions and the new one take its name.
  std::string folder;
  if (const HRESULT built = CreateFullPath(m_spTempFolder.Get(), &folder); Failed(built))
    return built;
  if (const HRESULT made = CreateFolderWithParents(folder, "cv::tempfolder"); Failed(made))
    return made;
  // A new GUID for each upload keeps two copies running at once from writing to the same
  // temporary.
  const std::string temporary = folder + "/" + NewGuidDigits() + ".tmp";
  // A temporary that cannot be removed stays among the metadata folder's,
  // which no listing shows; the answer is the step that failed.
  if (const HRESULT uploaded = PutOrFail(local, temporary, label); Failed(uploaded)) {
    [[maybe_unused]] const CorvanelStatus removed = CorvanelDeleteFile(m_Session.get(), temporary);
    return uploaded;
  }
  // The old file is versioned only after the upload is complete. When that fails, the temporary is
  // removed and the target is not replaced.
  if (const HRESULT kept = KeepVersion(this, m_spChangePolicy.Get(), target); Failed(kept)) {
    [[maybe_unused]] const CorvanelStatus removed = CorvanelDeleteFile(m_Session.get(), temporary);
    return kept;
  }
  // By now the old file has gone to the versions. A failed move does not delete the temporary,
  // unlike the two failures above, so the uploaded contents remain on the server under the
  // temporary name.
  const CorvanelStatus moved = CorvanelMoveItem(m_Session.get(), temporary, remote);
  return moved == kSuccess ? S_OK : Fail(moved, "cv::replace::move");
}

// Uses the source's path ID as the name of a local file and uploads from there, so the data is not
// copied locally first.
HRESULT CCorvanelPhysicalSystem::CopyExplicitData(ISyncPathAttribute* target,
                                                  ISyncPhysicalSystem* source,
                                                  ISyncPathAttribute* sourcePath,
                                                  ISyncItemCharacteristics* sourceItem,
                                                  ISyncItemCharacteristics** created) {
  ComPtr<ISyncAttribute> id;
  std::string local;
  if (Failed(source->GetPathID(sourcePath, id.Out())) ||
      Failed(GetStringAttributeText(id.Get(), local)))
    return QV_CV_ERROR("CopyExplicitData");
  // Stays 0 when there is no source item, which PutAndDescribe passes on as no time at all.
  uint64_t sourceTime = 0;
  if (sourceItem) GetLastModificationFileTime(sourceItem, &sourceTime);
  return PutAndDescribe(local, target, sourceTime, "cv::copyexpl::put", created);
}

// Fetches the item from any kind of source through its GetItem into a temporary local file, then
// uploads that. The temporary stays in scope until PutAndDescribe returns, since the upload reads
// from it.
HRESULT CCorvanelPhysicalSystem::GetDataAndCopy(ISyncPathAttribute* target,
                                                ISyncPhysicalSystem* source,
                                                ISyncPathAttribute* sourcePath,
                                                ISyncItemCharacteristics* sourceItem,
                                                ISyncItemCharacteristics** created) {
  ScopedTempFile local;
  if (const HRESULT made = local.Create(); Failed(made))
    return ReportSyncError(made, nullptr, "cv::getcopy::put");
  // The source's failure is passed on unchanged, with no further report here.
  if (const HRESULT got = source->GetItem(sourcePath, local.Path().c_str()); Failed(got))
    return got;
  if (!IsSameSimilarType(this, source)) return QV_CV_ERROR("GetDataAndCopy");
  uint64_t sourceTime = 0;
  if (sourceItem) GetLastModificationFileTime(sourceItem, &sourceTime);
  return PutAndDescribe(local.Path(), target, sourceTime, "cv::getcopy::put", created);
}

// Makes neither the root folder nor the target's parent, unlike the upload methods, so a move into
// a missing folder is left to the server's answer. No version is kept of anything at the target.
HRESULT CCorvanelPhysicalSystem::MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) {
  if (!from || !to) return QV_CV_ERROR("MoveItem");
  std::string source, target;
  if (const HRESULT built = CreateFullPath(from, &source); Failed(built)) return built;
  if (const HRESULT built = CreateFullPath(to, &target); Failed(built)) return built;
  if (const HRESULT live = Session(); Failed(live)) return live;
  const CorvanelStatus status = CorvanelMoveItem(m_Session.get(), source, target);
  return status == kSuccess ? S_OK : Fail(status, "cv::movefile");
}

// Missing folders between the root and the new one are made on the way by CreateFolderWithParents.
// The source system is not used.
HRESULT CCorvanelPhysicalSystem::CreateCollection(ISyncPhysicalSystem* source,
                                                  ISyncPathAttribute* path,
                                                  ISyncItemCharacteristics** created) {
  if (!path) return QV_CV_ERROR("CreateCollection");
  if (const HRESULT live = Session(); Failed(live)) return live;
  if (const HRESULT root = EnsureRootFolder(); Failed(root)) return root;
  std::string remote;
  if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
  if (const HRESULT made = CreateFolderWithParents(remote, "cv::createfolder"); Failed(made))
    return made;
  if (!created) return S_OK;
  const char* name = nullptr;
  if (Failed(GetNameFromPath(path, &name))) return QV_CV_ERROR("CreateCollection");
  // Built from the path's own name with zeros and the directory attribute, without asking the
  // server about the new folder.
  return CreateSyncFileCharacteristics(name, 0, 0, kFileAttributeDirectory, nullptr, path, created);
}

HRESULT CCorvanelPhysicalSystem::DeleteItem(ISyncPathAttribute* path, ISyncVersionPolicy* policy) {
  if (!path) return QV_CV_ERROR("DeleteItem");
  std::string remote;
  if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
  if (const HRESULT live = Session(); Failed(live)) return live;
  // The version the user asked for comes first: without it the item stays.
  if (policy)
    if (const HRESULT kept = policy->Version(this, path); Failed(kept)) return kept;
  // An item already gone counts as deleted, so a repeated delete succeeds. The same holds when the
  // policy has moved the file away: kNotFound then still gives S_OK.
  const CorvanelStatus status = CorvanelDeleteFile(m_Session.get(), remote);
  return status == kSuccess || status == kNotFound ? S_OK : Fail(status, "cv::deletefile");
}

// Takes no version policy, so nothing is kept of the folder here. As with DeleteItem, a folder
// that is already gone is a success.
HRESULT CCorvanelPhysicalSystem::DeleteCollection(ISyncPathAttribute* path) {
  if (!path) return QV_CV_ERROR("DeleteCollection");
  std::string remote;
  if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
  if (const HRESULT live = Session(); Failed(live)) return live;
  const CorvanelStatus status = CorvanelDeleteFolder(m_Session.get(), remote);
  return status == kSuccess || status == kNotFound ? S_OK : Fail(status, "cv::deletefolder");
}

}  // namespace qv
