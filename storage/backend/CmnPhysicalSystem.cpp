/*
 * Supplies what storage backends working through an internet engine have in common: building
 * paths, making item characteristics and moving file contents. FinalConstruct creates the root
 * path; InitializePathFolder then reads the base texts from the root and derives the metadata,
 * versioning and temporary paths, and must run before full paths are built. CreateFullPath turns a
 * path attribute into the remote name that GetPathID, ReadItem and WriteItem use. WriteItem stages
 * its buffer in a local file and passes it to UploadFileSafely, which relies on the temporary
 * folder text that InitializePathFolder stored.
 */
#include "storage/backend/CmnPhysicalSystem.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/CmnPathAttributes.h"
#include "attributes/PathHelpers.h"
#include "attributes/SyncBufferFiles.h"
#include "platform/Guid.h"
#include "platform/TempFile.h"
#include "platform/Text.h"
#include "platform/TimeZone.h"
#include "storage/BackendFolders.h"
#include "storage/StorageResults.h"

// The operation must be a string literal, because it is joined to the class name by literal
// concatenation.
#define QV_CMN_ERROR(operation) QV_STORAGE_GENERAL_ERROR("CSyncCmnPhysicalSystem::" operation)

namespace qv {
namespace {

// Within two seconds (in file-time units) a listing time is the reference time.
constexpr uint64_t kTimeTolerance = 20'000'000;
// Bytes that must be exceeded since the last report before UploadProgress fires another one.
constexpr uint64_t kProgressStep = 204'800;
// The name field of a listing record holds 259 characters and the terminator.
constexpr size_t kFindNameLength = 259;

// The text is the client's latest error, so call this before making any further call on the
// client.
HRESULT ReportClientError(CInternetEngine& client, const char* label) {
  return ReportSyncError(E_UNEXP_NET_ERR, client.GetLastErrorText().c_str(), label);
}

// The text after the last "." of the path's last name; empty when it has none.
std::string_view ExtensionOf(std::string_view path) {
  // Without a slash, rfind gives npos and adding 1 wraps it to 0, so the whole path is the name.
  // "/a.b/file" has no extension, since only the last name is searched; "/a/x.tar.gz" gives "gz".
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

HRESULT CSyncCmnPhysicalSystem::FinalConstruct() {
  if (const HRESULT made = CreateRootPathAttribute(m_spRoot); Failed(made)) return made;
  m_bSessionOpened = 0;
  return S_OK;
}

bool CSyncCmnPhysicalSystem::IsRoot(ISyncPathAttribute* path) const {
  return IsSamePathObject(path, m_spRoot.Get());
}

HRESULT CSyncCmnPhysicalSystem::GetSimilarType(int32_t* family) {
  if (!family) return QV_CMN_ERROR("GetSimilarType");
  *family = 0;
  return S_OK;
}

HRESULT CSyncCmnPhysicalSystem::AddLegToPathDefinition(const char* leg,
                                                       ISyncAttributeMap* members) {
  if (!m_spRoot || !leg) return QV_CMN_ERROR("AddLegToPathDefinition");
  return m_spRoot->AddLeg(leg, members);
}

HRESULT CSyncCmnPhysicalSystem::IsSessionOpened(int32_t* opened) {
  if (!opened) return QV_CMN_ERROR("IsSessionOpened");
  *opened = m_bSessionOpened;
  return S_OK;
}

HRESULT CSyncCmnPhysicalSystem::GetSpecialPath(int32_t kind, ISyncPathAttribute** path) {
  if (!path) return QV_CMN_ERROR("GetSpecialPath");
  if (!CopySpecialPath(kind,
                       {m_spRoot.Get(), m_spMetadataFolder.Get(), m_spMetadataFile.Get(),
                        m_spVersioningFolder.Get(), m_spTempFolder.Get()},
                       path))
    return QV_CMN_ERROR("GetSpecialPath");
  return S_OK;
}

// The ID is the full path text, so it depends on the base and on the leading-slash form: the same
// item gets another ID once either of them changes.
HRESULT CSyncCmnPhysicalSystem::GetPathID(ISyncPathAttribute* path, ISyncAttribute** id) {
  if (!path || !id) return QV_CMN_ERROR("GetPathID");
  std::string text;
  if (const HRESULT built = CreateFullPath(path, &text); Failed(built)) return built;
  ComPtr<ISyncAttribute> value;
  if (Failed(MakeStringAttribute(NullCID, text.c_str(), value))) return QV_CMN_ERROR("GetPathID");
  *id = value.Detach();
  return S_OK;
}

HRESULT CSyncCmnPhysicalSystem::GetHumanReadablePath(ISyncPathAttribute* path,
                                                     ISyncAttribute** text) {
  if (!path || !text) return QV_CMN_ERROR("GetHumanReadablePath");
  // The root answers with its own readable name; anything below it is built on the readable base
  // that InitializePathFolder cached.
  if (IsRoot(path)) {
    if (Failed(m_spRoot->GetHumanReadableName(text)) || !*text)
      return QV_CMN_ERROR("GetHumanReadablePath");
    return S_OK;
  }
  ComPtr<ISyncAttribute> value;
  if (!MakeHumanReadablePathBelowBase(m_StrHumanReadableBase, path, value))
    return QV_CMN_ERROR("GetHumanReadablePath");
  *text = value.Detach();
  return S_OK;
}

HRESULT CSyncCmnPhysicalSystem::CreateSynchronizationItem(ISyncPathAttribute* path,
                                                          ISyncItemCharacteristics** item) {
  if (!path || !item) return QV_CMN_ERROR("CreateSynchronizationItem");
  CSyncFileSystemItemCharacteristics* made = nullptr;
  if (Failed(CSyncFileSystemItemCharacteristics::CreateInstance(&made)))
    return QV_CMN_ERROR("CreateSynchronizationItem");
  ComPtr<CSyncFileSystemItemCharacteristics> created(made);
  created->SetFoldNameCase(m_bFoldNameCase);
  created->SetLocation(path);
  // `*item` is assigned only after this last step, so on failure the caller's pointer stays as it
  // was.
  if (const HRESULT biased = InitializeBiasCharacteristic(created.Get()); Failed(biased))
    return biased;
  *item = created.Detach();
  return S_OK;
}

HRESULT CSyncCmnPhysicalSystem::CreatePathAttribute(ISyncAttribute* name,
                                                    ISyncPathAttribute* parent,
                                                    ISyncPathAttribute** path) {
  if (!path) return QV_CMN_ERROR("CreatePathAttribute");
  // A null parent means a child of the root.
  ISyncPathAttribute* under = parent ? parent : m_spRoot.Get();
  if (!name || !under || !CreateChildPathAttribute(under, name, path, m_bFoldNameCase))
    return ReportSyncError(E_FAIL, nullptr, "cmn::CreatePathAttribute");
  return S_OK;
}

// Builds the remote name of a path: the base itself for the root, otherwise the path's names below
// the base. `text` is written only on success.
HRESULT CSyncCmnPhysicalSystem::CreateFullPath(ISyncPathAttribute* path, std::string* text) {
  if (!path || !text) return QV_CMN_ERROR("CreateFullPath");
  std::string full;
  if (IsRoot(path)) {
    full = m_StrBase;
  } else if (!FullPathBelowBase(m_StrBase, path, full)) {
    return QV_CMN_ERROR("CreateFullPath");
  }
  // Strips all leading slashes, not just one: "//docs/a.txt" becomes "docs/a.txt". A path of
  // slashes alone becomes empty, as find_first_not_of then gives npos and erase takes the whole
  // text.
  if (m_Form == FullPathForm::WithoutLeadingSlash) full.erase(0, full.find_first_not_of('/'));
  *text = std::move(full);
  return S_OK;
}

HRESULT CSyncCmnPhysicalSystem::InitializePathFolder() {
  if (!m_spRoot) return QV_CMN_ERROR("InitializePathFolder");
  // The old paths are dropped first, so that a failure further down does not leave special paths
  // of an earlier base in use.
  m_spMetadataFolder.Reset();
  m_spMetadataFile.Reset();
  m_spVersioningFolder.Reset();
  m_spTempFolder.Reset();

  // Read before any path is made, because the metadata paths below are created with this flag. Any
  // value other than 1 leaves folding off.
  m_bFoldNameCase = GetNumberFromMap(this, kSessionFoldNameCase) == 1;

  ComPtr<ISyncAttribute> name, humanReadable;
  if (Failed(m_spRoot->GetName(name.Out())) ||
      Failed(GetStringAttributeText(name.Get(), m_StrBase)) ||
      Failed(m_spRoot->GetHumanReadableName(humanReadable.Out())) ||
      Failed(GetStringAttributeText(humanReadable.Get(), m_StrHumanReadableBase)))
    return QV_CMN_ERROR("InitializePathFolder");

  ISyncPathAttribute* root = m_spRoot.Get();
  // Indexed by the MetadataPath value that AddMetadataPaths returns, so the labels must stay in
  // the order of that enum.
  static constexpr const char* kFailed[] = {"", "cmn::InitPath::METADATA_FOLDER",
                                            "cmn::InitPath::create_metadata_def",
                                            "fs::InitPath::versioning", "cmn::InitPath::create_tmp_def"};
  if (const MetadataPath failed = AddMetadataPaths(
          root, m_bFoldNameCase, m_spMetadataFolder.Out(), m_spMetadataFile.Out(),
          m_spVersioningFolder.Out(), m_spTempFolder.Out());
      failed != MetadataPath::None)
    return ReportSyncError(E_FAIL, nullptr, kFailed[static_cast<int>(failed)]);
  // Kept as text for UploadFileSafely. It goes through CreateFullPath so that it has the same
  // slash form as the remote names it is used with.
  if (Failed(CreateFullPath(m_spTempFolder.Get(), &m_StrTempFolder)))
    return ReportSyncError(E_FAIL, nullptr, "cmn::InitPath::create_full_tmp_def");
  return S_OK;
}

// Makes an item from a listing record. A nonzero `located` also gives it a location, the record's
// name below `parent`; with 0 the parent is not used and may be null, as InitRoot passes it.
HRESULT CSyncCmnPhysicalSystem::CreateSyncFileCharacteristicsByFindData(
    const FindData& found, ISyncPathAttribute* parent, ISyncItemCharacteristics** item,
    int32_t located) {
  if (!item) return QV_CMN_ERROR("CreateSyncFileCharacteristicsByFindData");
  CSyncFileSystemItemCharacteristics* made = nullptr;
  if (Failed(CSyncFileSystemItemCharacteristics::CreateInstance(&made)))
    return QV_CMN_ERROR("CreateSyncFileCharacteristicsByFindData");
  ComPtr<CSyncFileSystemItemCharacteristics> created(made);
  created->SetFoldNameCase(m_bFoldNameCase);
  if (Failed(created->InitializeFromFindData(found)))
    return QV_CMN_ERROR("CreateSyncFileCharacteristicsByFindData");
  if (located) {
    ComPtr<ISyncPathAttribute> location;
    if (!AddFileSystemPath(parent, found.cFileName.c_str(), location.Out(), m_bFoldNameCase))
      return QV_CMN_ERROR("CreateSyncFileCharacteristicsByFindData");
    created->SetLocation(location.Get());
  }
  if (Failed(InitializeBiasCharacteristic(created.Get())))
    return QV_CMN_ERROR("CreateSyncFileCharacteristicsByFindData");
  *item = created.Detach();
  return S_OK;
}

// Describes the root without asking the server: a made-up directory record named after the last
// part of the base. "/data/sync" gives "sync", a base without a slash gives all of itself, and the
// item gets no location.
HRESULT CSyncCmnPhysicalSystem::InitRoot(ISyncItemCharacteristics** root) {
  FindData found;
  found.dwFileAttributes = kFileAttributeDirectory;
  const std::string_view base(m_StrBase);
  found.cFileName = CutToUtf16Length(base.substr(base.rfind('/') + 1), kFindNameLength);
  if (Failed(CreateSyncFileCharacteristicsByFindData(found, nullptr, root, 0)))
    return ReportSyncError(E_FAIL, nullptr, "cmn::InitRoot::CreateSyncFileCharacteristics");
  return S_OK;
}

HRESULT CSyncCmnPhysicalSystem::InitializeBiasCharacteristic(ISyncItemCharacteristics* item) {
  if (!item) return QV_CMN_ERROR("InitializeBiasCharacteristic");
  // Without a known bias the item simply carries no bias entry, which is no failure.
  if (m_nTimeBiasSec == kNoTimeBias) return S_OK;
  if (Failed(InitializeBiasFileTime(item, &m_nTimeBiasSec)))
    return QV_CMN_ERROR("InitializeBiasCharacteristic");
  return S_OK;
}

// Makes an item whose modification time is the reference time when the listed time is too far from
// it, keeping the listed time as the alternative. With 100,000,000 listed and a reference of
// 130,000,000, the item takes 130,000,000 and the alternative is 100,000,000; with a reference of
// 120,000,000 the listed time stays and there is no alternative.
HRESULT CSyncCmnPhysicalSystem::CreateCharacteristicsAndSetAltTimeBase(
    const FindData& found, ISyncPathAttribute* path, uint64_t referenceTime,
    ISyncItemCharacteristics** item) {
  if (!path || !item) return QV_CMN_ERROR("CreateCharacteristicsAndSetAltTimeBase");
  FindData record = found;
  const uint64_t listed = record.ftLastWriteTime;
  uint64_t alternative = 0;
  // The tolerance is added on either side instead of subtracting the times, which are unsigned and
  // would wrap when the reference is the earlier one.
  if (referenceTime > listed + kTimeTolerance || referenceTime + kTimeTolerance < listed) {
    alternative = listed;
    record.ftLastWriteTime = referenceTime;
  }
  // This is the current time zone's bias, not the m_nTimeBiasSec that InitializeBiasCharacteristic
  // writes, and failing to get it fails the whole call.
  int32_t biasSeconds = 0;
  if (const HRESULT zone = CurrentTimeZoneBiasSeconds(biasSeconds); Failed(zone))
    return ReportSyncError(zone, nullptr, "cmd::create_char::getbias_failed");

  const char* name = nullptr;
  if (Failed(GetNameFromPath(path, &name)) || !name)
    return QV_CMN_ERROR("CreateCharacteristicsAndSetAltTimeBase");
  // The item is named after the path, whatever name the listing record came with.
  record.cFileName = name;
  CSyncFileSystemItemCharacteristics* made = nullptr;
  if (Failed(CSyncFileSystemItemCharacteristics::CreateInstance(&made)))
    return QV_CMN_ERROR("CreateCharacteristicsAndSetAltTimeBase");
  ComPtr<CSyncFileSystemItemCharacteristics> created(made);
  created->SetFoldNameCase(m_bFoldNameCase);
  const int64_t bias = biasSeconds;
  // An `alternative` of 0 stands for none, so the entry is written only when the times differed
  // and the listed time was not 0.
  if (Failed(created->InitializeFromFindData(record)) ||
      (alternative && Failed(InitializeAlternativeFileTime(created.Get(), &alternative))) ||
      Failed(InitializeBiasFileTime(created.Get(), &bias)))
    return QV_CMN_ERROR("CreateCharacteristicsAndSetAltTimeBase");
  created->SetLocation(path);
  *item = created.Detach();
  return S_OK;
}

// The last argument is ignored here; the call is the same as GetItem.
HRESULT CSyncCmnPhysicalSystem::GetListedItem(ISyncPathAttribute* path, const char* localFile,
                                              uint64_t) {
  return GetItem(path, localFile);
}

HRESULT CSyncCmnPhysicalSystem::ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer,
                                         CInternetEngine& client) {
  if (!path || !buffer) return QV_CMN_ERROR("ReadItem");
  std::string remote;
  if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
  FindData found;
  // Only the storage's own "not there" makes the item missing: a time-out, a
  // refused login or a server error fails the read, so that an unreachable
  // service never reads as a deleted item.
  if (!client.GetFileCharacteristicsByPath(remote, found))
    return client.IsNotFoundFailure() ? E_FILE_NOT_FOUND
                                      : ReportClientError(client, "ReadItem::lookup");
  const uint64_t size = FindDataSize(found);
  // An empty file needs no download: the read succeeds and the buffer is left as the caller passed
  // it.
  if (size == 0) return S_OK;
  ScopedTempFile local;
  if (const HRESULT made = local.Create({}); Failed(made))
    return ReportSyncError(made, nullptr, "ReadItem::CreateTempFile");
  // The bytes are read into memory: no more of them than the look-up gave.
  const ListedDownload listed(client, size);
  // The download goes to a local file first and is then read into the buffer, so a transfer that
  // breaks off leaves the buffer untouched.
  if (!client.GetFile(remote, local.Path(), nullptr, nullptr))
    return ReportClientError(client, "ReadItem::GetFile");
  const char* label = nullptr;
  if (const HRESULT read = ReadFileToSyncBuffer(local.Path(), buffer, &label); Failed(read))
    return ReportSyncError(read, nullptr, label);
  return S_OK;
}

HRESULT CSyncCmnPhysicalSystem::WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer,
                                          CInternetEngine& client) {
  if (!path || !buffer) return QV_CMN_ERROR("WriteItem");
  std::string remote;
  if (const HRESULT built = CreateFullPath(path, &remote); Failed(built)) return built;
  // The failure has already been reported with its label, so only a plain E_FAIL is passed on.
  if (Failed(CreateFolderBySpecifiedPath(remote, client))) return E_FAIL;
  ScopedTempFile local;
  // The local file takes the remote name's extension: "/a/report.txt" is staged with "txt".
  if (const HRESULT made = local.Create(ExtensionOf(remote)); Failed(made))
    return ReportSyncError(made, nullptr, "WriteItem::CreateTempFile");
  const char* label = nullptr;
  if (const HRESULT written = WriteSyncBufferToFile(local.Path(), buffer, &label); Failed(written))
    return ReportSyncError(written, nullptr, label);
  // The upload reports its own failure: the client's last text may by now be
  // that of the clean-up after it.
  return UploadFileSafely(local.Path(), remote, client);
}

// Creates the folder that holds `remote`: "/a/b/c.txt" asks for "/a/b". A name without a slash, or
// directly below "/", needs none. This runs before every upload, so CreateDir has to succeed for a
// folder that already exists.
HRESULT CSyncCmnPhysicalSystem::CreateFolderBySpecifiedPath(const std::string& remote,
                                                            CInternetEngine& client) {
  const size_t slash = remote.rfind('/');
  if (slash == std::string::npos || slash == 0) return S_OK;
  if (!client.CreateDir(remote.substr(0, slash)))
    return ReportClientError(client, "CreateFolderBySpecifiedPath");
  return S_OK;
}

// Passes the client's upload progress on to FireProgress, thinned out. After a report at 0, a call
// at 204,800 is dropped and one at 204,801 is reported; the next must then exceed 409,601. The end
// is always reported, however small the last step. `context` must be the object that started the
// upload, and both counters must be non-null.
int32_t CSyncCmnPhysicalSystem::UploadProgress(const uint64_t* total, const uint64_t* done,
                                               void* context) {
  auto& self = *static_cast<CSyncCmnPhysicalSystem*>(context);
  if (*done == *total || *done > self.m_nBytesDone + kProgressStep) {
    self.m_nBytesDone = *done;
    self.FireProgress(*total, *done);
  }
  return 1;
}

// Uploads a local file to its remote name, either directly or, when the client asks for safe
// upload, through a temporary name and a rename. The folder is created here too, for callers that
// do not come through WriteItem.
HRESULT CSyncCmnPhysicalSystem::UploadFileSafely(const std::string& local,
                                                 const std::string& remote,
                                                 CInternetEngine& client) {
  if (local.empty() || remote.empty())
    return ReportSyncError(E_FAIL, nullptr, "UploadFileSafely::empty name");
  if (Failed(CreateFolderBySpecifiedPath(remote, client)))
    return ReportClientError(client, "UploadFileSafely::unable_to_create_dest_dir");
  // Each upload reports its own progress from its start.
  m_nBytesDone = 0;
  if (!client.UseSafeUpload()) {
    if (!client.PutFile(local, remote, &UploadProgress, this))
      return ReportClientError(client, "UploadFileSafely::direct_upload_failed_1");
    return S_OK;
  }
  // The file goes to a temporary name and is renamed into place whole, and
  // never written under its own name: an upload broken off or refused there
  // would leave part of a file that the next run takes for a change.
  client.CreateDir(m_StrTempFolder);
  // A new GUID for each upload keeps uploads that share the temporary folder from writing to the
  // same name. The result of creating that folder is not checked: if it cannot be used, the
  // PutFile below fails and is reported.
  const std::string temporary = m_StrTempFolder + "/" + NewGuidDigits() + ".tmp";
  const auto refused = [&](const char* what, const char* label) {
    // The error text is copied before the clean-up, because RemoveFile may replace the client's
    // last error with its own.
    const std::string why = client.GetLastErrorText();
    client.RemoveFile(temporary);
    return ReportSyncError(E_UNEXP_NET_ERR, Concatenated(what, remote, ": ", why).c_str(), label);
  };
  if (!client.PutFile(local, temporary, &UploadProgress, this))
    return refused("The server refused the temporary upload of ",
                   "UploadFileSafely::temporary_upload_failed");
  uint64_t uploaded = 0, placed = 0;
  // The size has to be read now, as the temporary name is gone after the rename.
  const bool sized = client.GetFileSize(temporary, uploaded);
  // Nothing here removes a file already at `remote`, so replacing it is left to MoveFile.
  if (!client.MoveFile(temporary, remote))
    return refused("The server refused to rename the temporary upload to ",
                   "UploadFileSafely::rename_failed");
  // A size that cannot be read is no sign of a bad rename.
  if (sized && client.GetFileSize(remote, placed) && uploaded != placed)
    return ReportSyncError(
        E_UNEXP_NET_ERR,
        Concatenated(remote, " holds ", std::to_string(placed),
                     " bytes after the rename of an upload of ", std::to_string(uploaded))
            .c_str(),
        "UploadFileSafely::size_differs");
  // Reached also when either size could not be read. If both were read and differ, say 5,000
  // uploaded and 4,096 placed, the call has failed above, but the file stays under its remote
  // name.
  return S_OK;
}

}  // namespace qv
