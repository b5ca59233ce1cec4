/*
 * Serves the storage interface for folders on drives. Most calls check their pointers, then go to
 * an Impl method of the file system base. OpenSession fixes the order of a session: connect, work
 * out the folders, read the volume, take the lock, clean up. CloseSession undoes this, with
 * clean-up before disconnecting. The drive itself is also the attribute map from which the session
 * settings are read and to which volume facts are published. Subclasses change the course through
 * the virtual hooks Connect, FinishSession, Disconnect, UsesShadowCopies and CheckListingResult.
 */
#include "storage/local/FileSystemDrive.h"

#include <sys/stat.h>

#include <cerrno>

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "attributes/SyncBufferFiles.h"
#include "framework/system/SystemPaths.h"
#include "platform/ErrorCodes.h"
#include "platform/Format.h"
#include "platform/LongPaths.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/Volume.h"
#include "storage/StorageResults.h"
#include "storage/backend/BackendFactory.h"
#include "storage/local/VersionPolicies.h"

namespace qv {
namespace {

// A macro, so that __LINE__ is the line of the failing check and not one line inside GeneralError.
// It calls a member and therefore works only inside the drive's methods.
#define QV_DRIVE_ERROR(operation) GeneralError(operation, __LINE__)

// The root may not exist yet: its volume is that of the nearest folder above.
std::string NearestExisting(std::string path) {
  // With only /mnt present, /mnt/a/b is tried, then /mnt/a, and the loop stops at /mnt. lstat lets
  // a link count as present even when its target is gone. The size test ends the climb at "/".
  struct stat info {};
  while (path.size() > 1 && lstat(path.c_str(), &info) != 0) path = SplitPath(path).parent;
  return path.empty() ? "/" : path;
}

// Names are compared exactly, and a file system not listed counts as keeping neither. ReadVolume
// then turns security copying off, whatever the session setting says.
bool KeepsOwnersAndAccessLists(const std::string& fileSystem) {
  return fileSystem == "ext2" || fileSystem == "ext3" || fileSystem == "ext4" ||
         fileSystem == "xfs" || fileSystem == "btrfs";
}

// File systems whose inode numbers and change times stay with a file from
// one mount to the next (FAT makes its inode numbers up at each mount).
bool KeepsChangeStamps(const std::string& fileSystem) {
  // This list is wider than the one for owners and access lists: on tmpfs, f2fs and zfs the stamps
  // are relied on while security is not copied.
  for (const char* kept : {"ext2", "ext3", "ext4", "xfs", "btrfs", "tmpfs", "f2fs", "zfs"})
    if (fileSystem == kept) return true;
  return false;
}

}  // namespace

// The class name comes from the concrete drive's constructor, so a shared method reports, for
// example, CSyncRemoteFileSystemDrive::OpenSession.
HRESULT CSyncFileSystemDrive::GeneralError(const char* operation, int line) {
  return ReportGeneralErrorAt(Format("%s::%s", m_pClassName, operation).c_str(), line);
}

// Has to succeed before legs are added: AddLegToPathDefinition refuses to work without a root
// path.
HRESULT CSyncFileSystemDrive::FinalConstruct() {
  CSyncRootFileSystemPathAttribute* root = NewComObject<CSyncRootFileSystemPathAttribute>();
  if (!root) return E_OUTOFMEMORY;
  SetRootPath(root);
  return S_OK;
}

// A null map, a missing key and an attribute of no value all give empty text, so a caller cannot
// tell them from a setting that is empty. The map is a parameter because Connect also reads the
// members of a path leg this way.
std::string CSyncFileSystemDrive::SettingText(ISyncAttributeMap* map, const CID& key) {
  ComPtr<ISyncStringAttribute> value;
  std::string text;
  if (map && Succeeded(GetAttributeFromMap(map, key, value)) && value)
    GetStringAttributeText(value.Get(), text);
  return text;
}

// A missing setting reads as 0, which leaves the options tested in this class switched off by
// default.
uint64_t CSyncFileSystemDrive::SettingNumber(const CID& key) {
  ComPtr<ISyncNumberAttribute> value;
  uint64_t number = 0;
  if (Succeeded(GetAttributeFromMap(Settings(), key, value)) && value) value->Get(&number);
  return number;
}

HRESULT CSyncFileSystemDrive::GetExplicitType(int32_t* type) {
  if (!type) return QV_DRIVE_ERROR("GetExplicitType");
  *type = m_nType;
  return S_OK;
}

HRESULT CSyncFileSystemDrive::GetSimilarType(int32_t* family) {
  if (!family) return QV_DRIVE_ERROR("GetSimilarType");
  *family = 0;
  return S_OK;
}

// Legs have to be in place before OpenSession, which builds its folders from them. On a network
// drive the order matters: Connect takes the first leg as the server, with the login in its
// members, and the second as the share.
HRESULT CSyncFileSystemDrive::AddLegToPathDefinition(const char* leg, ISyncAttributeMap* members) {
  if (!leg || !RootPath()) return QV_DRIVE_ERROR("AddLegToPathDefinition");
  return RootPath()->AddLeg(leg, members);
}

// Finds the mount that holds the root and derives from its file system type what the session may
// rely on. It runs after Connect, since a share has no local path to look up before that.
HRESULT CSyncFileSystemDrive::ReadVolume(std::string& fileSystem) {
  MountEntry mount;
  const HRESULT hr = FindMountOf(NearestExisting(RootPath()->FullPathText()), mount);
  if (Failed(hr))
    return ReportSyncError(hr, nullptr, Format("%s::OpenSession::getvolumeinfo", m_pTag).c_str());
  fileSystem = mount.fileSystem;
  SetKeepsChangeStamps(KeepsChangeStamps(fileSystem));
  // Both are needed: the file system has to keep owners and access lists, and the session has to
  // ask for it with a setting other than 0.
  SetKeepSecurity(KeepsOwnersAndAccessLists(fileSystem) &&
                  SettingNumber(kSessionKeepSecurityAttributes) != 0);
  // The flag goes into the settings map, where other holders of the map can read it. Failing to
  // create it does not stop the session.
  if (IsCaseInsensitiveFileSystem(fileSystem)) {
    ISyncNumberAttribute* flag = nullptr;
    if (Succeeded(CreateNumberAttribute(&flag, kSessionCaseInsensitiveNames))) {
      const ComPtr<ISyncNumberAttribute> kept(flag);
      flag->Set(1);
      Settings()->SetElement(kSessionCaseInsensitiveNames, flag);
    }
  }
  return InitializeLocalFileTime(fileSystem, mount.options);
}

// A snapshot is optional: each failure here returns quietly and the session goes on without one.
// Of the drives here only the fixed one asks for it, and only when the setting for locked files is
// not 0.
void CSyncFileSystemDrive::InitializeShadowCopy() {
  // A published entry goes with a held snapshot, so the old entry is taken out before the pointer
  // to it is cleared.
  if (ShadowCopy()) Settings()->RemoveElementByKey(CID(IID_IVolumeSnapshot));
  SetShadowCopy(nullptr);
  if (!UsesShadowCopies() || SettingNumber(kSessionCopingLockedFiles) == 0) return;
  IVolumeSnapshot* snapshot = nullptr;
  if (Failed(CreateVolumeSnapshot(&snapshot)) || !snapshot) return;
  // Holds the snapshot through the early returns below, so that it is released when publishing
  // fails.
  ComPtr<IVolumeSnapshot> kept = ComPtr<IVolumeSnapshot>::Adopt(snapshot);
  ISyncInterfaceAttribute* published = nullptr;
  if (Failed(CreateInterfaceAttribute(&published, CID(IID_IVolumeSnapshot)))) return;
  const ComPtr<ISyncInterfaceAttribute> held(published);
  if (Failed(published->HoldObject(snapshot)) ||
      Failed(Settings()->SetElement(CID(IID_IVolumeSnapshot), published)))
    return;
  // Set last, so the file system never works with a snapshot that the settings map does not offer
  // as well.
  SetShadowCopy(snapshot);
}

// Root is written only when a session is really opened by this call; on an open session the call
// returns S_OK and leaves it alone. The session counts as open only after the last step, so after
// a failure the next call runs every step again.
HRESULT CSyncFileSystemDrive::OpenSession(ISyncItemCharacteristics** root,
                                          ISyncAttribute** information) {
  if (information) *information = nullptr;
  if (CWinAPIFileSystemImpl::IsSessionOpened()) return S_OK;
  // Needed before InitializePathFolder, which passes the flag on when it builds the metadata
  // paths. Only the value 1 switches folding on.
  SetFoldNameCase(SettingNumber(kSessionFoldNameCase) == 1);
  // Comes before InitializePathFolder because a network drive learns here where its share is
  // mounted, and the full root path depends on that.
  HRESULT hr = Connect();
  if (Failed(hr)) return hr;
  if (Failed(InitializePathFolder())) return QV_DRIVE_ERROR("OpenSession");
  // Has to pass before the steps below delete or create anything in the metadata folder.
  if (const HRESULT own = CheckOwnFolders(); Failed(own)) return own;
  std::string fileSystem;
  hr = ReadVolume(fileSystem);
  if (Failed(hr)) return hr;
  InitializeShadowCopy();
  ComPtr<ISyncItemCharacteristics> rootItem;
  if (Failed(InitializeRootCharacteristics(rootItem.Out()))) return QV_DRIVE_ERROR("OpenSession");
  // On false, hr holds the reason; on true, it is what the open returns in the end. The lock is
  // taken before the clean-up because temporaries found there could belong to another client that
  // is still working.
  if (!MultiClientLockImplementation::LockSessionImpl(this, m_Lock, hr)) return hr;
  RemoveLeftTemporaries();
  // Follows the clean-up, which would otherwise delete the temporary folder this step creates for
  // its probe.
  PublishTimeStep(rootItem.Get());
  SetSessionOpened(true);
  if (root) *root = rootItem.Detach();
  return hr;
}

// Called before changes such as creating or deleting a folder. Without a lock there is nothing to
// prolong and the change may go on. With one, ReportLockResult judges the outcome: if it accepts,
// the caller sees plain S_OK, otherwise the original code.
HRESULT CSyncFileSystemDrive::RefreshLock() {
  if (!m_Lock.IsOn()) return S_OK;
  HRESULT hr = MultiClientLock::ProlongSession(this, m_Lock);
  return MultiClientLock::ReportLockResult(m_Lock, hr) ? S_OK : hr;
}

// The lock data is cleared only after a successful unlock; until then m_Lock still counts as on.
void CSyncFileSystemDrive::ReleaseLock() {
  if (Succeeded(MultiClientLock::UnlockDevice(this, m_Lock))) m_Lock.Clear();
}

// The base class's method of the same name has to be called by its qualified name, since this
// overload hides it.
HRESULT CSyncFileSystemDrive::IsSessionOpened(int32_t* opened) {
  if (!opened) return QV_DRIVE_ERROR("IsSessionOpened");
  *opened = CWinAPIFileSystemImpl::IsSessionOpened() ? 1 : 0;
  return S_OK;
}

// Closing a closed session succeeds and does nothing. When FinishSession fails, the session stays
// open with its lock and temporary folder, so the caller can close it again. The commit argument
// has no effect here.
HRESULT CSyncFileSystemDrive::CloseSession(int32_t) {
  if (!CWinAPIFileSystemImpl::IsSessionOpened()) return S_OK;
  const HRESULT hr = FinishSession();
  if (Failed(hr)) return hr;
  m_spChangePolicy.Reset();
  CloseSessionImpl();
  Disconnect();
  return S_OK;
}

HRESULT CSyncFileSystemDrive::GetSpecialPath(int32_t kind, ISyncPathAttribute** path) {
  if (!path) return QV_DRIVE_ERROR("GetSpecialPath");
  return GetSpecialPathImpl(kind, path);
}

HRESULT CSyncFileSystemDrive::GetPathID(ISyncPathAttribute* path, ISyncAttribute** id) {
  if (!path || !id) return QV_DRIVE_ERROR("GetPathID");
  return GetPathIDImpl(path, id);
}

HRESULT CSyncFileSystemDrive::GetHumanReadablePath(ISyncPathAttribute* path,
                                                   ISyncAttribute** text) {
  if (!path || !text) return QV_DRIVE_ERROR("GetHumanReadablePath");
  return GetHumanReadablePathImpl(path, text);
}

// Only kind 0 is remembered, for CopyItem to pass on; policies of other kinds are just handed to
// the caller.
HRESULT CSyncFileSystemDrive::CreateVersionPolicy(int32_t kind, ISyncAttributeMap* settings,
                                                  ISyncVersionPolicy** policy) {
  const HRESULT hr = InitializeVersionPolicy(this, settings, policy);
  if (kind == 0 && policy) m_spChangePolicy = ComPtr(*policy);
  return hr;
}

HRESULT CSyncFileSystemDrive::ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer) {
  std::string full;
  if (!path || !buffer || Failed(CreateFullPath(path, full))) return QV_DRIVE_ERROR("ReadItem");
  // Links are refused before the read, which would otherwise follow the link and return the
  // content of another file.
  if (longpath::IsLink(full))
    return ReportSyncError(HResultFromWin32(kWin32NotSupported), nullptr, "fs::readitem::link");
  // The reader sets the label to name the step that failed, and the label goes into the error
  // report. WriteItem does the same.
  const char* label = nullptr;
  const HRESULT hr = ReadFileToSyncBuffer(full, buffer, &label);
  return Failed(hr) ? ReportSyncError(hr, nullptr, label) : hr;
}

HRESULT CSyncFileSystemDrive::WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer) {
  std::string full;
  if (!path || !buffer || Failed(CreateFullPath(path, full))) return QV_DRIVE_ERROR("WriteItem");
  // The file may belong to a folder that does not exist yet, so the parents are made before the
  // write.
  HRESULT hr = CreateParentFolder(kPathSeparator, full);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "fs::writeitem::col");
  const char* label = nullptr;
  hr = WriteSyncBufferToFile(full, buffer, &label);
  return Failed(hr) ? ReportSyncError(hr, nullptr, label) : hr;
}

HRESULT CSyncFileSystemDrive::GetItem(ISyncPathAttribute* path, const char* localFile) {
  if (!path || !localFile) return QV_DRIVE_ERROR("GetItem");
  return GetItemImpl(path, localFile);
}

HRESULT CSyncFileSystemDrive::PutItem(const char* localFile, ISyncPathAttribute* path) {
  if (!path || !localFile) return QV_DRIVE_ERROR("PutItem");
  return PutItemImpl(this, localFile, path);
}

HRESULT CSyncFileSystemDrive::CopyItem(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                                       ISyncPathAttribute* sourcePath,
                                       ISyncItemCharacteristics* sourceItem,
                                       ISyncItemCharacteristics** created) {
  // The source item may be named by its path or by its characteristics; one of the two is enough.
  if (!target || !source || (!sourcePath && !sourceItem)) return QV_DRIVE_ERROR("CopyItem");
  return CopyItemImpl(this, target, source, sourcePath, sourceItem, m_spChangePolicy.Get(),
                      created);
}

HRESULT CSyncFileSystemDrive::MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) {
  if (!from || !to) return QV_DRIVE_ERROR("MoveItem");
  return MoveItemImpl(from, to);
}

HRESULT CSyncFileSystemDrive::CreateCollection(ISyncPhysicalSystem* source,
                                               ISyncPathAttribute* path,
                                               ISyncItemCharacteristics** created) {
  if (!path) return QV_DRIVE_ERROR("CreateCollection");
  return CreateCollectionImpl(this, source, path, created);
}

// The path is not checked here because DeleteItemImpl does that itself.
HRESULT CSyncFileSystemDrive::DeleteItem(ISyncPathAttribute* path, ISyncVersionPolicy* policy) {
  return DeleteItemImpl(this, path, policy);
}

// Takes the same way as DeleteItem, whose implementation removes whole trees, but hands over no
// version policy.
HRESULT CSyncFileSystemDrive::DeleteCollection(ISyncPathAttribute* path) {
  return DeleteItemImpl(this, path, nullptr);
}

HRESULT CSyncFileSystemDrive::FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                                            ISyncItemCharacteristics** item) {
  if (!folder) return QV_DRIVE_ERROR("FindFirstItem");
  // The result goes through the hook because a missing folder may mean something else on a network
  // drive.
  return CheckListingResult(FindFirstItemImpl(folder, handle, item));
}

HRESULT CSyncFileSystemDrive::FindNextItem(SyncFindHandle* handle,
                                           ISyncItemCharacteristics** item) {
  return CheckListingResult(FindNextItemImpl(handle, item));
}

HRESULT CSyncFileSystemDrive::FindCloseItem(SyncFindHandle handle) {
  return FindCloseItemImpl(handle);
}

HRESULT CSyncFileSystemDrive::GetItemCharacteristics(ISyncPathAttribute* path,
                                                     ISyncItemCharacteristics** item) {
  if (!path) return QV_DRIVE_ERROR("GetItemCharacteristics");
  return GetItemCharacteristicsImpl(path, item);
}

HRESULT CSyncFileSystemDrive::CreateSynchronizationItem(ISyncPathAttribute* path,
                                                        ISyncItemCharacteristics** item) {
  if (!path) return QV_DRIVE_ERROR("CreateSynchronizationItem");
  return CreateSynchronizationItemImpl(path, item);
}

HRESULT CSyncFileSystemDrive::CreatePathAttribute(ISyncAttribute* name, ISyncPathAttribute* parent,
                                                  ISyncPathAttribute** path) {
  return CreatePathAttributeImpl(name, parent, path);
}

// Runs while the session is still open; a failure here stops CloseSession before any clean-up. The
// flag reached tells whether the volume was found, and so which of the two labels names the failed
// step.
HRESULT CSyncRemovableFileSystemDrive::FinishSession() {
  bool reached = false;
  const HRESULT hr = SyncVolumeOf(RootPathText(), reached);
  if (Failed(hr))
    return ReportSyncError(
        hr, nullptr,
        reached ? "rfs::CloseSession::flushbuffers" : "rfs::CloseSession::getvolumeinfo");
  return S_OK;
}

// Turns the first two legs into a mounted folder. With legs "nas" and "photos" it looks for that
// share among the existing mounts and mounts it only if it is not found. A first leg such as
// "/mnt/nas" ends the work early and leaves m_StrVolumeRoot unset.
HRESULT CSyncRemoteFileSystemDrive::Connect() {
  SyncPosition position{};
  if (Failed(RootPath()->GetHeadPosition(&position)) || !position)
    return ReportSyncError(HResultFromWin32(3), nullptr, "nfs::OpenSession::getheadpos");
  ComPtr<ISyncAttribute> first, second;
  ComPtr<ISyncAttributeMap> members, secondMembers;
  if (Failed(RootPath()->GetNext(&position, first.Out(), members.Out())))
    return ReportSyncError(HResultFromWin32(3), nullptr, "nfs::OpenSession::getrootpathattrib");
  if (Failed(GetStringAttributeText(first.Get(), m_StrServer)))
    return QV_DRIVE_ERROR("OpenSession");
  // A folder on a share the system mounted already needs no connection.
  if (m_StrServer.starts_with("/")) return S_OK;
  // GetNext moved the position on; nothing left means that a server was given without a share.
  if (!position)
    return ReportSyncError(HResultFromWin32(3), nullptr, "nfs::OpenSession::getsharepoint");
  if (Failed(RootPath()->GetNext(&position, second.Out(), secondMembers.Out())))
    return ReportSyncError(HResultFromWin32(3), nullptr, "nfs::OpenSession::getsharepointattrib");
  if (Failed(GetStringAttributeText(second.Get(), m_StrShare)) || m_StrShare.empty())
    return QV_DRIVE_ERROR("OpenSession");
  INetworkConnector& connector = CurrentNetworkConnector();
  std::string folder;
  if (Failed(connector.FindShare(m_StrServer, m_StrShare, folder))) {
    // Login and password are read from the members of the server leg, not from those of the share.
    const std::string login = SettingText(members.Get(), CID("LoginName"));
    const HRESULT hr = connector.MountShare(m_StrServer, m_StrShare, login,
                                            SettingText(members.Get(), CID("Password")), folder);
    if (Failed(hr))
      return ReportSyncError(
          hr, nullptr,
          login.empty() ? "nfs::OpenSession::null_login" : "nfs::OpenSession::connection");
    // Set only for a mount made here, so that Disconnect leaves alone a share that was mounted
    // before.
    m_bConnectionMade = true;
  }
  m_StrVolumeRoot = folder;
  // The 2 matches the two legs read above, server and share, whose place the mount folder takes.
  RootPath()->SetMountedBase(folder, 2);
  return S_OK;
}

void CSyncRemoteFileSystemDrive::Disconnect() {
  // Only after the session's own files on the share are cleaned up.
  if (m_bConnectionMade) CurrentNetworkConnector().UnmountShare(m_StrServer, m_StrShare);
  // Cleared for the next session: if that one finds the share already mounted, it must not unmount
  // it at its end.
  m_bConnectionMade = false;
}

// A folder that is not found may really be missing, or the whole share may be gone. If the volume
// root still answers, the result stands. Otherwise the error of stat is returned, and the first
// code is kept in the label: 0x80070003 ends it with ":80070003".
HRESULT CSyncRemoteFileSystemDrive::CheckListingResult(HRESULT result) {
  if (!IsFileOrPathNotFound(result)) return result;
  const std::string volume = m_StrVolumeRoot.empty() ? RootPathText() : m_StrVolumeRoot;
  struct stat info {};
  if (stat(volume.c_str(), &info) == 0) return result;
  return ReportSyncErrorFormat(HResultFromErrno(errno), nullptr, "nfs::unavailable_device:%x",
                               static_cast<uint32_t>(result));
}

// These numbers are the storage types. IsLocalDrive accepts exactly 1 to 3, so a further drive
// type needs that range changed too.
QV_REGISTER_BACKEND(1, CSyncFixedFileSystemDrive);
QV_REGISTER_BACKEND(2, CSyncRemovableFileSystemDrive);
QV_REGISTER_BACKEND(3, CSyncRemoteFileSystemDrive);

}  // namespace qv
