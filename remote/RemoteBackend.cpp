/*
 * Implements a storage backend's operations on top of an internet client that derived classes
 * supply through Client(). OpenSession reads server and settings from the root path's first leg,
 * configures and starts the client, and takes the multi-client lock last; CloseSession undoes this
 * in reverse. In between, an operation turns its path attribute into a remote path with
 * CreateFullPath, calls the client and reports a failure through ClientError or GeneralError.
 * Copies into the backend all end in UploadAndReadBack, which keeps a version of the old target
 * where a policy asks for it.
 */
#include "remote/RemoteBackend.h"

#include <memory>

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "attributes/ItemCharacteristics.h"
#include "attributes/PathHelpers.h"
#include "attributes/SyncErrors.h"
#include "platform/TempFile.h"
#include "platform/Text.h"
#include "platform/TimeZone.h"
#include "storage/BackendHelpers.h"
#include "storage/local/FileSystemImpl.h"
#include "storage/local/VersionPolicies.h"

// A macro, so that __LINE__ is the line of the failing call; inside a function it would be the
// same line each time.
#define QV_REMOTE_ERROR(operation) GeneralError(operation, __LINE__)

namespace qv {
namespace {

constexpr size_t kFindNameLength = 259;

// A listing between FindFirstItem and FindCloseItem.
struct RemoteListing {
  // Kept for FindNextItem, which gets only the handle but needs the folder to build each item.
  ComPtr<ISyncPathAttribute> folder;
  std::unique_ptr<InternetListing> client;
};

}  // namespace

// A member that is absent leaves the fallback in number and counts as success; false means the map
// or the value could not be read.
bool ReadLocationNumber(ISyncAttributeMap* members, const CID& key, uint64_t fallback,
                        uint64_t& number) {
  ComPtr<ISyncNumberAttribute> value;
  if (Failed(GetAttributeFromMap(members, key, value))) return false;
  number = fallback;
  return !value || Succeeded(value->Get(&number));
}

// Absent gives empty text and true, so a caller that requires the member has to test for empty
// itself.
bool ReadLocationText(ISyncAttributeMap* members, const CID& key, std::string& text) {
  ComPtr<ISyncStringAttribute> value;
  if (Failed(GetAttributeFromMap(members, key, value))) return false;
  text.clear();
  return !value || Succeeded(GetStringAttributeText(value.Get(), text));
}

// Tells an absent member from one that is present but 0 or empty, which the two readers above
// cannot do.
bool HasLocationMember(ISyncAttributeMap* members, const CID& key) {
  ComPtr<ISyncAttribute> value;
  return members && Succeeded(members->GetElement(key, value.Out())) && value;
}

// Builds two forms of the path: the one sent to the server and the one shown to the user. Returns
// 1 at once when they are built already, and 0 on failure.
int32_t CSyncRootServerPathAttribute::CreateFullPath() {
  if (m_bBuilt) return 1;
  SyncPosition position = nullptr;
  if (Failed(GetHeadPosition(&position))) {
    ReportGeneralErrorAt(m_pClassName, __LINE__);
    return 0;
  }
  if (!position) return 0;
  ComPtr<ISyncAttribute> name;
  ComPtr<ISyncAttributeMap> members;
  std::string server, scheme;
  // GetNext also moves position past the server's leg, so the join below takes only the folders
  // after it.
  if (Failed(GetNext(&position, name.Out(), members.Out())) ||
      Failed(GetStringAttributeText(name.Get(), server)) || !ShownScheme(members.Get(), scheme)) {
    ReportGeneralErrorAt(m_pClassName, __LINE__);
    return 0;
  }
  std::string legs;
  if (!JoinPathLegNames('/', &position, this, legs)) return 0;
  std::string shown = scheme + "://" + (m_pShownHost ? m_pShownHost : server);
  if (!legs.empty()) shown += "/" + legs;
  return SetFullPath("/" + legs, shown);
}

bool CSyncRootServerPathAttribute::ShownScheme(ISyncAttributeMap*, std::string& scheme) {
  scheme = m_pScheme;
  return true;
}

// Takes the port in 64 bits, so that a stored value too large is refused rather than cut: 65536
// would become 0 in 16 bits, and 65537 would become 1.
HRESULT CSyncRemotePhysicalSystem::CheckPort(uint64_t port) {
  if (port != 0 && port <= 65535) return S_OK;
  // The text is set on the client because ClientError takes its message from there.
  Client().SetErrorText("The port number " + std::to_string(port) + " is outside 1 to 65535");
  return ClientError("OpenSession::SetParameters");
}

std::string CSyncRemotePhysicalSystem::Label(const char* what) const {
  return std::string(m_pTag) + "::" + what;
}

// Reports the client's last error, so it must be called before another client call can replace
// that error.
HRESULT CSyncRemotePhysicalSystem::ClientError(const char* what) {
  // A service's coded error reaches the user as the text of its key.
  if (Client().HasErrorCode()) return Client().ReportLastError(Label(what).c_str());
  return ReportSyncError(E_UNEXP_NET_ERR, Client().GetLastErrorText().c_str(), Label(what).c_str());
}

// For failures on this side, such as bad arguments or paths; what the client failed at goes
// through ClientError.
HRESULT CSyncRemotePhysicalSystem::GeneralError(const char* operation, int line) {
  return ReportGeneralErrorAt((std::string(m_pClassName) + "::" + operation).c_str(), line);
}

// Renews the lock before a change on the server. Without a lock it answers true and leaves result
// alone; on false the caller returns result, which is why callers start it at S_OK.
bool CSyncRemotePhysicalSystem::Prolong(HRESULT& result) {
  if (!m_Lock.IsOn()) return true;
  result = MultiClientLock::ProlongSession(this, m_Lock);
  return MultiClientLock::ReportLockResult(m_Lock, result);
}

HRESULT CSyncRemotePhysicalSystem::GetExplicitType(int32_t* type) {
  if (!type) return QV_REMOTE_ERROR("GetExplicitType");
  *type = m_nType;
  return S_OK;
}

// Reads the root path's first leg: its text is the server, its map the location's settings. An
// empty server or a null map is no failure here; OpenSession tests both.
HRESULT CSyncRemotePhysicalSystem::GetRootPathCharacteristics(std::string& server,
                                                              ComPtr<ISyncAttributeMap>& members) {
  if (!m_spRoot) return QV_REMOTE_ERROR("GetRootPathCharacteristics");
  SyncPosition position = nullptr;
  if (Failed(m_spRoot->GetHeadPosition(&position)))
    return ReportSyncError(E_FAIL, nullptr, Label("GetRootPathCharacteristics::getheadpos").c_str());
  ComPtr<ISyncAttribute> name;
  members.Reset();
  if (!position || Failed(m_spRoot->GetNext(&position, name.Out(), members.Out())))
    return ReportSyncError(E_FAIL, nullptr,
                           Label("GetRootPathCharacteristics::getrootpathattrib1").c_str());
  if (Failed(GetStringAttributeText(name.Get(), server)))
    return QV_REMOTE_ERROR("GetRootPathCharacteristics");
  return S_OK;
}

HRESULT CSyncRemotePhysicalSystem::OpenSession(ISyncItemCharacteristics** root,
                                               ISyncAttribute** information) {
  // A second open of an open session succeeds without touching root or information.
  if (m_bSessionOpened) return S_OK;
  if (Failed(InitializePathFolder())) return QV_REMOTE_ERROR("OpenSession");
  std::string server;
  ComPtr<ISyncAttributeMap> members;
  if (Failed(GetRootPathCharacteristics(server, members))) return E_FAIL;
  if (server.empty()) return ClientError("OpenSession::server_name_empty");
  if (!members) return QV_REMOTE_ERROR("OpenSession");
  if (const HRESULT configured = ConfigureClient(server, members.Get()); Failed(configured))
    return configured;
  // The client must be configured before it starts, and everything below, the lock above all,
  // comes after a successful start.
  std::string serverText;
  if (!StartClient(serverText)) return StartFailure();
  // Both outputs are optional: a caller that passes null for information or root skips that step.
  if (information) {
    ComPtr<ISyncAttribute> text;
    if (Failed(MakeStringAttribute(NullCID, serverText.c_str(), text)))
      return QV_REMOTE_ERROR("OpenSession");
    *information = text.Detach();
  }
  int32_t bias = 0;
  if (Failed(CurrentTimeZoneBiasSeconds(bias))) {
    ReportSyncError(E_FAIL, nullptr, "cmn::InitializeLocalFileTime");
    return QV_REMOTE_ERROR("OpenSession");
  }
  m_nTimeBiasSec = bias;
  if (root && Failed(InitRoot(root))) return QV_REMOTE_ERROR("OpenSession");
  HRESULT result = S_OK;
  // The session counts as open only when no lock is used or the lock step answers true. Otherwise
  // the flag stays 0, and result tells the caller why.
  if (!UsesMultiClientLock() ||
      MultiClientLockImplementation::LockSessionImpl(this, m_Lock, result))
    m_bSessionOpened = 1;
  return result;
}

// The temporary folder and the lock are dealt with through the client, so both come before its
// session is closed. Neither failure stops the close, which answers S_OK in any case.
HRESULT CSyncRemotePhysicalSystem::CloseSession(int32_t) {
  if (!m_bSessionOpened) return S_OK;
  if (!m_StrTempFolder.empty()) Client().RemoveDirectory(m_StrTempFolder);
  // The lock's state is forgotten only once the unlock succeeded.
  if (Succeeded(MultiClientLock::UnlockDevice(this, m_Lock))) m_Lock.Clear();
  Client().CloseInternetSession();
  m_bSessionOpened = 0;
  return S_OK;
}

HRESULT CSyncRemotePhysicalSystem::CreateVersionPolicy(int32_t kind, ISyncAttributeMap* settings,
                                                       ISyncVersionPolicy** policy) {
  const HRESULT made = InitializeVersionPolicy(this, settings, policy);
  // The policy of kind 0 is also remembered here, since CopyItem is given none: UploadAndReadBack
  // uses it when a copy overwrites an existing target.
  if (Succeeded(made) && kind == 0 && policy) m_spChangePolicy = ComPtr(*policy);
  return made;
}

// The base class does the work, given this backend's client for the transfer.
HRESULT CSyncRemotePhysicalSystem::ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer) {
  return CSyncCmnPhysicalSystem::ReadItem(path, buffer, Client());
}

HRESULT CSyncRemotePhysicalSystem::WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer) {
  return CSyncCmnPhysicalSystem::WriteItem(path, buffer, Client());
}

HRESULT CSyncRemotePhysicalSystem::GetItem(ISyncPathAttribute* path, const char* localFile) {
  std::string remote;
  if (!path || !localFile || Failed(CreateFullPath(path, &remote))) return QV_REMOTE_ERROR("GetItem");
  m_nBytesDone = 0;
  if (!Client().GetFile(remote, localFile, nullptr, nullptr))
    return ClientError(GetItemLabel());
  return S_OK;
}

// The named object has to live through the GetItem call; an unnamed temporary would be gone before
// the download starts.
HRESULT CSyncRemotePhysicalSystem::GetListedItem(ISyncPathAttribute* path, const char* localFile,
                                                 uint64_t listedSize) {
  const ListedDownload listed(Client(), listedSize);
  return GetItem(path, localFile);
}

HRESULT CSyncRemotePhysicalSystem::PutItem(const char* localFile, ISyncPathAttribute* path) {
  if (!localFile || !path) return QV_REMOTE_ERROR("PutItem");
  ComPtr<ISyncPathAttribute> parent;
  if (Failed(path->GetParentPath(parent.Out())) || !parent) return ClientError("putitem::parent");
  std::string folder, remote;
  if (Failed(CreateFullPath(parent.Get(), &folder)) || Failed(CreateFullPath(path, &remote)))
    return QV_REMOTE_ERROR("PutItem");
  // This runs for every upload, so CreateDir has to succeed for a folder that exists already; any
  // failure ends the upload before a byte is sent.
  if (!Client().CreateDir(folder)) return ClientError("putitem::create");
  if (!Client().PutFile(localFile, remote, nullptr, nullptr)) return ClientError("putitem");
  return S_OK;
}

HRESULT CSyncRemotePhysicalSystem::MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) {
  std::string source, target;
  if (!from || !to || Failed(CreateFullPath(from, &source)) || Failed(CreateFullPath(to, &target)))
    return QV_REMOTE_ERROR("MoveItem");
  if (!Client().MoveFile(source, target)) return ClientError("moveitem");
  return S_OK;
}

// Creates the folder and describes it from its name alone, without asking the server again. The
// result therefore carries no time or size from the server.
HRESULT CSyncRemotePhysicalSystem::CreateCollection(ISyncPhysicalSystem*, ISyncPathAttribute* path,
                                                    ISyncItemCharacteristics** created) {
  if (!path || !created) return QV_REMOTE_ERROR("CreateCollection");
  if (HRESULT locked = S_OK; !Prolong(locked)) return locked;
  std::string remote;
  if (Failed(CreateFullPath(path, &remote))) return QV_REMOTE_ERROR("CreateCollection");
  if (!Client().CreateDir(remote)) return ClientError("CreateCollection");
  ComPtr<ISyncPathAttribute> parent;
  if (Failed(path->GetParentPath(parent.Out())) || !parent)
    return QV_REMOTE_ERROR("CreateCollection");
  FindData found;
  found.dwFileAttributes = kFileAttributeDirectory;
  const std::string_view whole(remote);
  // For "/docs/new" the last slash is at 5, so the name starts at 6: "new". Without a slash rfind
  // gives npos, and npos + 1 wraps to 0, which takes the whole text. The name is then cut to the
  // length limit, counted in UTF-16 units.
  found.cFileName = CutToUtf16Length(whole.substr(whole.rfind('/') + 1), kFindNameLength);
  return CreateSyncFileCharacteristicsByFindData(found, parent.Get(), created, 1);
}

HRESULT CSyncRemotePhysicalSystem::DeleteItem(ISyncPathAttribute* path, ISyncVersionPolicy* policy) {
  return DeleteFileOrFolder(path, policy);
}

// A null policy goes along, as the caller supplies none for a folder.
HRESULT CSyncRemotePhysicalSystem::DeleteCollection(ISyncPathAttribute* path) {
  return DeleteFileOrFolder(path, nullptr);
}

// Files and folders take the same way: renew the lock, keep a version, then remove.
HRESULT CSyncRemotePhysicalSystem::DeleteFileOrFolder(ISyncPathAttribute* path,
                                                      ISyncVersionPolicy* policy) {
  if (!path) return QV_REMOTE_ERROR("DeleteFileOrFolder");
  if (HRESULT locked = S_OK; !Prolong(locked)) return locked;
  std::string remote;
  if (Failed(CreateFullPath(path, &remote))) return QV_REMOTE_ERROR("DeleteFileOrFolder");
  // The version is made while the item still exists, and a failure here leaves the item undeleted.
  if (const HRESULT kept = KeepVersion(this, policy, path); Failed(kept)) return kept;
  if (Failed(Client().RemoveFile(remote))) return ClientError("DeleteItem");
  return S_OK;
}

// Either sourcePath or sourceItem may be null, but not both, as the location comes from one of
// them. A local source is uploaded straight from its own file; any other is first fetched into a
// temporary file.
HRESULT CSyncRemotePhysicalSystem::CopyItem(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                                            ISyncPathAttribute* sourcePath,
                                            ISyncItemCharacteristics* sourceItem,
                                            ISyncItemCharacteristics** created) {
  if (!target || !source || !created || (!sourcePath && !sourceItem))
    return QV_REMOTE_ERROR("CopyItem");
  m_nBytesDone = 0;
  if (HRESULT locked = S_OK; !Prolong(locked)) return locked;
  if (!IsLocalDrive(source)) return GetDataAndCopy(target, source, sourcePath, sourceItem, created);
  if (!IsSameSimilarType(this, source)) return E_FAIL;
  return CopyExplicitData(target, source, sourcePath, sourceItem, created);
}

HRESULT CSyncRemotePhysicalSystem::CopyExplicitData(ISyncPathAttribute* target,
                                                    ISyncPhysicalSystem* source,
                                                    ISyncPathAttribute* sourcePath,
                                                    ISyncItemCharacteristics* sourceItem,
                                                    ISyncItemCharacteristics** created) {
  // The path given wins; the item is asked for its location only when there is none, and the test
  // at the top of CopyItem makes sure it exists then.
  ComPtr<ISyncPathAttribute> location(sourcePath);
  if (!location && Failed(sourceItem->GetLocation(location.Out())))
    return QV_REMOTE_ERROR("CopyExplicitData");
  ComPtr<ISyncAttribute> id;
  std::string local;
  // For a local drive the path's ID is taken as the file name to upload from.
  if (!location || Failed(source->GetPathID(location.Get(), id.Out())) ||
      Failed(GetStringAttributeText(id.Get(), local)))
    return QV_REMOTE_ERROR("CopyExplicitData");
  return UploadAndReadBack(local, target, sourceItem, created);
}

HRESULT CSyncRemotePhysicalSystem::GetDataAndCopy(ISyncPathAttribute* target,
                                                  ISyncPhysicalSystem* source,
                                                  ISyncPathAttribute* sourcePath,
                                                  ISyncItemCharacteristics* sourceItem,
                                                  ISyncItemCharacteristics** created) {
  // The upload reads this file, so the object has to live until UploadAndReadBack has returned.
  ScopedTempFile temporary;
  if (Failed(temporary.Create())) return QV_REMOTE_ERROR("GetDataAndCopy");
  ComPtr<ISyncPathAttribute> location(sourcePath);
  if (!location && Failed(sourceItem->GetLocation(location.Out())))
    return QV_REMOTE_ERROR("GetDataAndCopy");
  if (!location) return QV_REMOTE_ERROR("GetDataAndCopy");
  // The source item goes along so that the download can use what the listing said of it; it may be
  // null.
  if (const HRESULT got =
          GetItemAsListed(source, location.Get(), temporary.Path().c_str(), sourceItem);
      Failed(got))
    return got;
  if (!IsSameSimilarType(this, source)) return E_FAIL;
  return UploadAndReadBack(temporary.Path(), target, sourceItem, created);
}

// The common end of both copies, in a fixed order: keep the old target's version, upload, then
// read the new file's characteristics from the server for the caller.
HRESULT CSyncRemotePhysicalSystem::UploadAndReadBack(const std::string& local,
                                                     ISyncPathAttribute* target,
                                                     ISyncItemCharacteristics* sourceItem,
                                                     ISyncItemCharacteristics** created) {
  std::string remote;
  if (Failed(CreateFullPath(target, &remote))) return QV_REMOTE_ERROR("CopyExplicitData");
  // Stays 0 without a source item, which ReadBack takes as no reference time.
  uint64_t lastWrite = 0;
  if (sourceItem && Failed(GetLastModificationFileTime(sourceItem, &lastWrite)))
    return QV_REMOTE_ERROR("CopyExplicitData");
  if (FindData existing; m_spChangePolicy) {
    // Only a target the server says is absent goes without a version: a
    // failed look-up must not let the overwrite go ahead unversioned.
    if (Client().GetFileCharacteristicsByPath(remote, existing)) {
      if (const HRESULT kept = KeepVersion(this, m_spChangePolicy.Get(), target); Failed(kept))
        return kept;
    } else if (!Client().IsNotFoundFailure()) {
      return ClientError("CopyExplicitData");
    }
  }
  if (const HRESULT uploaded = UploadFileSafely(local, remote, Client()); Failed(uploaded))
    return uploaded;
  return ReadBack(remote, target, lastWrite, created);
}

// Describes the uploaded file as the server now sees it. The reference time is the source's last
// write time; 0 puts the server's own time in its place, so a real time of 0 cannot be told from
// none.
HRESULT CSyncRemotePhysicalSystem::ReadBack(const std::string& remote, ISyncPathAttribute* path,
                                            uint64_t referenceTime,
                                            ISyncItemCharacteristics** item) {
  FindData found;
  if (!Client().GetFileCharacteristicsByPath(remote, found))
    return ClientError("create_char::getattr_failed");
  return CreateCharacteristicsAndSetAltTimeBase(found, path,
                                                referenceTime ? referenceTime : found.ftLastWriteTime,
                                                item);
}

// Starts a listing and returns its first item. The handle is set only when an item was built;
// every other way out leaves it null, so there is nothing to close.
HRESULT CSyncRemotePhysicalSystem::FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                                                 ISyncItemCharacteristics** item) {
  if (!folder || !handle || !item) return QV_REMOTE_ERROR("FindFirstItem");
  *handle = nullptr;
  *item = nullptr;
  std::string remote;
  if (Failed(CreateFullPath(folder, &remote))) return QV_REMOTE_ERROR("FindFirstItem");
  auto listing = std::make_unique<RemoteListing>();
  listing->folder = ComPtr<ISyncPathAttribute>(folder);
  FindData found;
  if (const HRESULT listed = Client().FindFirst(remote, found, listing->client); Failed(listed)) {
    // A folder the server says is not there fails as a missing local one does.
    return listed == E_PATH_NOT_FOUND
               ? ReportSyncError(listed, Client().GetLastErrorText().c_str(),
                                 Label("findfirstitem").c_str())
               : ClientError("findfirstitem");
  }
  // Success without a client listing means nothing to list: S_OK with a null item and a null
  // handle, which FindNextItem and FindCloseItem would refuse.
  if (!listing->client) return S_OK;
  if (Failed(CreateSyncFileCharacteristicsByFindData(found, folder, item, 1))) {
    // The handle never reaches the caller on this way, so the client's listing must be closed
    // here.
    Client().FindClose(listing->client);
    return ClientError("InitRoot::FindFirstItem");
  }
  *handle = listing.release();
  // Ownership has passed to the caller, and FindCloseItem takes it back.
  return S_OK;
}

HRESULT CSyncRemotePhysicalSystem::FindNextItem(SyncFindHandle* handle,
                                                ISyncItemCharacteristics** item) {
  if (!handle || !*handle || !item) return QV_REMOTE_ERROR("FindNextItem");
  *item = nullptr;
  auto& listing = *static_cast<RemoteListing*>(*handle);
  if (!listing.client) return S_OK;
  FindData found;
  const HRESULT next = Client().FindNext(*listing.client, found);
  // Only the low 16 bits are compared, so the code is found whatever the upper bits hold:
  // 0x80070012 gives 0x12, which is 18. This ends the listing as S_OK with a null item, so callers
  // must test the item and not just the result.
  if ((static_cast<uint32_t>(next) & 0xFFFF) == 18) return S_OK;
  if (Failed(next)) return ClientError("findnextitem");
  return CreateSyncFileCharacteristicsByFindData(found, listing.folder.Get(), item, 1);
}

// Closes the client's listing before deleting the object that holds it; the handle is invalid
// afterwards.
HRESULT CSyncRemotePhysicalSystem::FindCloseItem(SyncFindHandle handle) {
  if (!handle) return QV_REMOTE_ERROR("FindCloseItem");
  auto* listing = static_cast<RemoteListing*>(handle);
  Client().FindClose(listing->client);
  delete listing;
  return S_OK;
}

HRESULT CSyncRemotePhysicalSystem::GetItemCharacteristics(ISyncPathAttribute* path,
                                                          ISyncItemCharacteristics** item) {
  std::string remote;
  if (!path || !item || Failed(CreateFullPath(path, &remote)))
    return QV_REMOTE_ERROR("GetItemCharacteristics");
  *item = nullptr;
  FindData found;
  // A missing item is an ordinary answer to this question, so it is returned without reporting an
  // error; every other failure is reported.
  if (!Client().GetFileCharacteristicsByPath(remote, found))
    return Client().IsNotFoundFailure() ? E_PATH_NOT_FOUND : ClientError("getitemchar");
  // With no source to compare against, the item's own last write time is the reference.
  return CreateCharacteristicsAndSetAltTimeBase(found, path, found.ftLastWriteTime, item);
}

}  // namespace qv
