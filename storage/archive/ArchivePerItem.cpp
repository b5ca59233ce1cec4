/*
 * Wraps another storage so that files copied into it are kept there as one zip archive each, while
 * folders and raw buffers pass straight through. InitializePhysicalSystem must set the inner
 * storage first; OpenSession then reads the archive settings, prepares the zip handler and a
 * temporary folder, and opens the inner session. Writing packs a file in that folder, stores the
 * archive and then deletes the plain form. Reading tries the archive and falls back to the plain
 * file. Listings bring both forms of a file together, and ProcessItemForSpecialState uses an
 * item's state to convert the plain form or remove it.
 */
#include "storage/archive/ArchivePerItem.h"

#include <memory>

#include "attributes/AttributeHelpers.h"
#include "platform/FolderScan.h"
#include "platform/Format.h"
#include "storage/BackendHelpers.h"
#include "storage/StorageKinds.h"
#include "storage/StorageResults.h"
#include "storage/archive/ArchiveNames.h"
#include "storage/archive/PerItemCharacteristics.h"
#include "storage/archive/PerItemListing.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/LocationKeys.h"

namespace qv {
namespace {

// __LINE__ expands where the macro is used, so the report carries the line of the check that
// failed. The name resolves to the member GeneralError, so the macro works only inside the class's
// methods.
#define QV_ESL_ERROR(operation) GeneralError(operation, __LINE__)

// Facility 7 with code 0x56 (86), the Win32 invalid password error. GetItem compares against this
// exact value to decide whether the plain file may be tried.
constexpr HRESULT kInvalidPassword = static_cast<HRESULT>(0x80070056);

HRESULT TextOfName(ISyncAttribute* name, std::string& text) {
  return name ? GetStringAttributeText(name, text) : E_FAIL;
}

// The name of the item the path leads to.
HRESULT GetFileNameFromPathItem(ISyncPathAttribute* path, std::string& text) {
  ComPtr<ISyncAttribute> name;
  const HRESULT hr = path->GetHumanReadableName(name.Out());
  return Failed(hr) ? hr : TextOfName(name.Get(), text);
}

HRESULT GetFileNameFromSyncItem(ISyncItemCharacteristics* item, std::string& text) {
  ComPtr<ISyncPathAttribute> location;
  if (Failed(item->GetLocation(location.Out())) || !location) return E_FAIL;
  return GetFileNameFromPathItem(location.Get(), text);
}

bool IsCollection(ISyncItemCharacteristics* item) {
  int32_t collection = 0;
  return Succeeded(item->IsCollection(&collection)) && collection != 0;
}

// What the entry of a packed file records of its source.
struct FileFacts {
  uint64_t size = 0;
  uint32_t attributes = 0;
  uint64_t lastWrite = 0;
};

HRESULT GetCommonFileCharacteristicsForArchive(ISyncItemCharacteristics* item, FileFacts& facts) {
  // The time and the size are required and fail the call when they cannot be read; missing
  // attributes only fall back to a default.
  if (Failed(GetLastModificationFileTime(item, &facts.lastWrite))) return E_FAIL;
  if (IsCollection(item)) {
    facts.attributes = kFileAttributeDirectory;
  } else {
    ComPtr<ISyncNumberAttribute> attributes;
    // 128 is the Win32 "normal file" attribute, used when the item carries no attribute word of
    // its own.
    uint64_t word = 128;
    if (Succeeded(GetAttributeFromMap(item, kItemAttributes, attributes)) && attributes)
      attributes->Get(&word);
    facts.attributes = static_cast<uint32_t>(word);
  }
  ComPtr<ISyncAttribute> size;
  const ComPtr<ISyncNumberAttribute> number =
      Succeeded(item->GetSize(size.Out())) ? QueryAs<ISyncNumberAttribute>(size) : nullptr;
  return number ? number->Get(&facts.size) : E_FAIL;
}

// Empties the target map and fills it with clones of the source's values.
HRESULT CopyAttributeMap(ISyncAttributeMap* source, ISyncAttributeMap* target) {
  // The target is emptied before the copying starts, so a failure midway leaves it partly filled.
  // OpenAggregatedSession therefore gives up the open when this fails.
  if (!source || !target || Failed(target->RemoveAll())) return E_FAIL;
  SyncPosition position{};
  if (Failed(source->GetHeadPosition(&position))) return E_FAIL;
  // GetNextAssoc moves the position on, and a null position ends the loop. An empty source has a
  // null head position, so the target just stays empty.
  while (position) {
    CID id;
    ComPtr<ISyncAttribute> value, clone;
    if (Failed(source->GetNextAssoc(&position, &id, value.Out())) || !value ||
        Failed(value->Clone(clone.Out())) || Failed(target->SetElement(id, clone.Get())))
      return E_FAIL;
  }
  return S_OK;
}

// Removes a temporary file on every way out.
struct ScopedTempFile {
  // Filled by CreateFile. GetArchiveItem leaves it empty when it reads an archive in place, so the
  // stored archive itself is not the file removed.
  std::string path;
  ~ScopedTempFile() { RemoveStagedFile(path); }
};

}  // namespace

HRESULT CSyncStorageArchivePerItem::CreateInstance(ISyncStorage** created) {
  if (!created) return E_POINTER;
  ISyncPhysicalSystem* system = nullptr;
  // The template argument here and the class in the cast below must stay the same, because
  // static_cast does not check what the returned interface really is.
  const HRESULT hr = CreateBackendInstance<CSyncStorageArchivePerItem>(&system);
  *created = static_cast<CSyncStorageArchivePerItem*>(system);
  return hr;
}

// An object dropped without CloseSession still closes its temporary storage and has the folder
// with the packed and unpacked files removed.
CSyncStorageArchivePerItem::~CSyncStorageArchivePerItem() { CloseLocalFileSystem(); }

HRESULT CSyncStorageArchivePerItem::GeneralError(const char* operation, int line) {
  // Puts the class name in front of the operation: "GetItem" is reported as
  // "CSyncStorageArchivePerItem::GetItem".
  return ReportGeneralErrorAt(Format("CSyncStorageArchivePerItem::%s", operation).c_str(), line);
}

HRESULT CSyncStorageArchivePerItem::GetExplicitType(int32_t* type) {
  if (!type) return QV_ESL_ERROR("GetExplicitType");
  *type = storage_type::kPerItemArchive;
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::GetStorageType(int32_t* type) {
  if (!type) return QV_ESL_ERROR("GetStorageType");
  *type = 0;
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::GetSimilarType(int32_t* family) {
  if (!m_spAggregated) return QV_ESL_ERROR("GetSimilarType");
  // The layer reports the family of the storage it wraps, so a comparison of families treats it
  // like that storage.
  return m_spAggregated->GetSimilarType(family);
}

HRESULT CSyncStorageArchivePerItem::AddLegToPathDefinition(const char* leg,
                                                           ISyncAttributeMap* members) {
  if (!m_spAggregated) return QV_ESL_ERROR("AddLegToPathDefinition");
  return m_spAggregated->AddLegToPathDefinition(leg, members);
}

HRESULT CSyncStorageArchivePerItem::ReadConnectionSettings() {
  ComPtr<ISyncPathAttribute> root;
  // The settings are read from the inner storage's root path, which is where
  // AddLegToPathDefinition puts the connection members. The legs must therefore be added before
  // the session is opened.
  if (Failed(m_spAggregated->GetSpecialPath(kSpecialPathRoot, root.Out())) || !root)
    return QV_ESL_ERROR("OpenSession");
  const ArchiveSettingKeys keys{::SecurityLayerPassword, ::SecurityLayerEncryptMethod,
                                ::SecurityLayerCompressLevel, ::SecurityLayerCompressMethod, "esl"};
  return ReadArchiveSettings(QueryAs<ISyncRootPathAttribute>(root).Get(), keys, m_Settings);
}

HRESULT CSyncStorageArchivePerItem::InitZip() {
  if (Failed(LoadZipLibrary()))
    return ReportSyncError(E_FAIL, nullptr, "The Zip library hasn't been initialized");
  // Starts from a blank handler, so nothing set for an earlier session carries over. The
  // properties set below come from m_Settings, so ReadConnectionSettings has to run first.
  m_Handler = ZipArchiveHandler();
  HRESULT hr = CreateZipArchiveHandler(m_Handler);
  if (Failed(hr)) return hr;
  hr = SetZipArchiveProperties(m_Handler, m_Settings.encryption, m_Settings.level,
                               m_Settings.method);
  return Failed(hr) ? ReportSyncError(hr, nullptr, "esl::initzip") : S_OK;
}

HRESULT CSyncStorageArchivePerItem::InitLocalFileSystem() {
  // Drops what an earlier open may have left, so there is at most one temporary storage and one
  // folder at a time.
  CloseLocalFileSystem();
  // Packed and unpacked contents of the user's files: in a folder of the
  // user's own, never in the shared temporary folder.
  HRESULT hr = m_TempFolder.CreateUnique("esl");
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "esl::initlocalfs");
  ISyncPhysicalSystem* drive = nullptr;
  if (Failed(CreatePhysicalSystemByExplicitType(storage_type::kFixedDrive, &drive)) || !drive)
    return ReportSyncError(E_FAIL, nullptr, "esl::createlocalfs");
  // Adopt takes over the reference the factory returned. From here the member owns the drive, and
  // when a later step fails OpenSession cleans up through CloseLocalFileSystem; `drive` is only
  // borrowed below.
  m_spTempStorage = ComPtr<ISyncPhysicalSystem>::Adopt(drive);
  // The temporary folder is the root of this storage, so a bare file name with a null parent
  // addresses a file in it. CloneItemCharacteristicsForLocalPath relies on that.
  if (Failed(drive->AddLegToPathDefinition(m_TempFolder.Path().c_str(), nullptr)))
    return ReportSyncError(E_FAIL, nullptr, "esl::createlocalfs");
  ComPtr<ISyncItemCharacteristics> root;
  hr = drive->OpenSession(root.Out(), nullptr);
  return Failed(hr) ? ReportSyncError(E_FAIL, nullptr, "esl::openlocalfs") : S_OK;
}

void CSyncStorageArchivePerItem::CloseLocalFileSystem() {
  // The session is closed before its root folder is removed. A repeated call finds no storage and
  // only asks for the folder's removal again, so the failure path, CloseSession and the destructor
  // can all come through here.
  if (m_spTempStorage) m_spTempStorage->CloseSession(0);
  m_spTempStorage.Reset();
  m_TempFolder.Remove();
}

HRESULT CSyncStorageArchivePerItem::OpenSession(ISyncItemCharacteristics** root,
                                                ISyncAttribute** information) {
  if (m_bSessionOpened) return S_OK;
  if (!m_spAggregated) return QV_ESL_ERROR("OpenSession");
  // Each step runs only when the one before it succeeded. The settings feed the zip handler, and
  // the inner session comes last, so a bad setting or a missing zip library is found before the
  // inner storage is connected.
  HRESULT hr = ReadConnectionSettings();
  if (Succeeded(hr)) hr = InitZip();
  if (Succeeded(hr)) hr = InitLocalFileSystem();
  if (Succeeded(hr)) hr = OpenAggregatedSession(root, information);
  if (Failed(hr)) {
    // Only the local parts are undone here. OpenAggregatedSession closes the inner session itself
    // when it fails after opening it.
    m_Handler = ZipArchiveHandler();
    CloseLocalFileSystem();
    return hr;
  }
  m_bSessionOpened = 1;
  // Returns hr rather than S_OK, because a success code with a warning from the inner storage has
  // to reach the caller.
  return hr;
}

HRESULT CSyncStorageArchivePerItem::OpenAggregatedSession(ISyncItemCharacteristics** root,
                                                          ISyncAttribute** information) {
  // Attributes set on this layer go down to the inner storage before it opens, and its values come
  // back afterwards, so both maps agree once the session is open. An inner storage without an
  // attribute map gives a null pointer here, which CopyAttributeMap refuses, and the open fails.
  const ComPtr<ISyncAttributeMap> inner = QueryAs<ISyncAttributeMap>(m_spAggregated);
  if (Failed(CopyAttributeMap(this, inner.Get())))
    return ReportSyncError(E_FAIL, nullptr, "esl::cp_attr");
  const HRESULT opened = m_spAggregated->OpenSession(root, information);
  if (Failed(opened)) return opened;
  // A warning (a lock taken over) stays the thread's error info for the caller.
  IErrorInfo* warning = nullptr;
  // A success code other than S_OK marks the warning. Its error info is taken off the thread now,
  // because the calls made while copying the map back could replace it, and it is put back once
  // the copy is done.
  if (opened != S_OK) GetErrorInfo(&warning);
  if (Failed(CopyAttributeMap(inner.Get(), this))) {
    if (warning) warning->Release();
    // The inner session is open by now, but the caller's cleanup covers only the local parts, so
    // it is closed here, without committing anything.
    m_spAggregated->CloseSession(0);
    return ReportSyncError(E_FAIL, nullptr, "esl::cp_attr1");
  }
  if (warning) {
    SetErrorInfo(warning);
    warning->Release();
  }
  return opened;
}

HRESULT CSyncStorageArchivePerItem::IsSessionOpened(int32_t* opened) {
  if (!opened) return QV_ESL_ERROR("IsSessionOpened");
  *opened = m_bSessionOpened;
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::CloseSession(int32_t commit) {
  if (!m_spAggregated) return QV_ESL_ERROR("CloseSession");
  if (!m_bSessionOpened) return S_OK;
  // Cleared before the inner storage is closed, so the session counts as closed even when that
  // close fails. A second call then returns S_OK without reaching the inner storage again.
  m_bSessionOpened = 0;
  m_Handler = ZipArchiveHandler();
  m_spChangePolicy.Reset();
  CloseLocalFileSystem();
  return m_spAggregated->CloseSession(commit);
}

HRESULT CSyncStorageArchivePerItem::GetSpecialPath(int32_t kind, ISyncPathAttribute** path) {
  if (!m_spAggregated) return QV_ESL_ERROR("GetSpecialPath");
  return m_spAggregated->GetSpecialPath(kind, path);
}

HRESULT CSyncStorageArchivePerItem::GetPathID(ISyncPathAttribute* path, ISyncAttribute** id) {
  if (!m_spAggregated) return QV_ESL_ERROR("GetPathID");
  return m_spAggregated->GetPathID(path, id);
}

HRESULT CSyncStorageArchivePerItem::GetHumanReadablePath(ISyncPathAttribute* path,
                                                         ISyncAttribute** text) {
  if (!m_spAggregated) return QV_ESL_ERROR("GetHumanReadablePath");
  return m_spAggregated->GetHumanReadablePath(path, text);
}

HRESULT CSyncStorageArchivePerItem::CreateVersionPolicy(int32_t kind, ISyncAttributeMap* settings,
                                                        ISyncVersionPolicy** policy) {
  if (!m_spAggregated) return QV_ESL_ERROR("CreateVersionPolicy");
  const HRESULT hr = m_spAggregated->CreateVersionPolicy(kind, settings, policy);
  // CopyItem has no policy parameter, so the policy of kind 0 is kept for it and versions the
  // plain file that an archive replaces. When the settings ask for no versioning, *policy is null
  // and the kept policy becomes empty too. CloseSession lets go of it.
  if (kind == 0 && policy && Succeeded(hr)) m_spChangePolicy = ComPtr(*policy);
  return hr;
}

HRESULT CSyncStorageArchivePerItem::ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer) {
  if (!m_spAggregated) return QV_ESL_ERROR("ReadItem");
  // Buffers bypass the archive form: ReadItem and WriteItem use the path exactly as given and
  // neither pack nor unpack, so what is written through one is to be read through the other and
  // not through GetItem's archive.
  return m_spAggregated->ReadItem(path, buffer);
}

HRESULT CSyncStorageArchivePerItem::WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer) {
  if (!m_spAggregated) return QV_ESL_ERROR("WriteItem");
  return m_spAggregated->WriteItem(path, buffer);
}

HRESULT CSyncStorageArchivePerItem::CreateArchiveFilePath(ISyncPathAttribute* path,
                                                          ArchiveNames* names,
                                                          ComPtr<ISyncPathAttribute>& archive) {
  ComPtr<ISyncPathAttribute> parent;
  std::string name;
  // The path may lead to either form. Both "a.txt" and "a.txt._sa.zip" give the path of
  // "a.txt._sa.zip" in the same parent folder. A caller that packs also takes `names`, since the
  // entry inside the archive carries the native name.
  if (!path || Failed(path->GetParentPath(parent.Out())) ||
      Failed(GetFileNameFromPathItem(path, name)))
    return E_FAIL;
  ArchiveNames both = BuildArchiveName(name);
  ComPtr<ISyncAttribute> value;
  if (Failed(MakeStringAttribute(NullCID, both.archive.c_str(), value)) ||
      Failed(m_spAggregated->CreatePathAttribute(value.Get(), parent.Get(), archive.Out())))
    return E_FAIL;
  if (names) *names = std::move(both);
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::CreateNativeFilePath(ISyncPathAttribute* path,
                                                         ComPtr<ISyncPathAttribute>& native) {
  ComPtr<ISyncPathAttribute> parent;
  std::string name, nativeName;
  if (!path || Failed(path->GetParentPath(parent.Out())) ||
      Failed(GetFileNameFromPathItem(path, name)))
    return E_FAIL;
  // A name without the suffix is native already, so the same path object is handed back. For
  // "a.txt._sa.zip" a new path to "a.txt" is built in the same parent.
  if (!ParseArchiveName(name, nativeName)) {
    native = ComPtr(path);
    return S_OK;
  }
  ComPtr<ISyncAttribute> value;
  if (Failed(MakeStringAttribute(NullCID, nativeName.c_str(), value))) return E_FAIL;
  return m_spAggregated->CreatePathAttribute(value.Get(), parent.Get(), native.Out());
}

HRESULT CSyncStorageArchivePerItem::GetArchiveItem(ISyncPathAttribute* archive,
                                                   const std::string& localFile) {
  int32_t type = 0;
  if (Failed(m_spAggregated->GetExplicitType(&type)))
    ReportSyncError(E_FAIL, nullptr, "esl::getarcitem::type");
  std::string archiveFile;
  ScopedTempFile copy;
  // On these drives the path ID is a file path the zip code can open directly, which saves a copy.
  // From any other storage the archive is first fetched into the temporary folder.
  if (type == storage_type::kFixedDrive || type == storage_type::kRemovableDrive) {
    // Read in place.
    ComPtr<ISyncAttribute> id;
    if (Failed(m_spAggregated->GetPathID(archive, id.Out())) ||
        Failed(GetStringAttributeText(id.Get(), archiveFile)))
      return QV_ESL_ERROR("GetArchiveItem");
  } else {
    HRESULT hr = m_TempFolder.CreateFile(copy.path);
    if (Failed(hr)) return QV_ESL_ERROR("GetArchiveItem");
    hr = m_spAggregated->GetItem(archive, copy.path.c_str());
    if (Failed(hr)) return hr;
    archiveFile = copy.path;
  }
  // `copy` is still in scope, so a fetched archive lives until it is unpacked and is removed on
  // return. The zip code's own result is what gets reported, because GetItem looks for
  // kInvalidPassword in it.
  const HRESULT hr = UnzipFileFromArchive(m_Handler, m_Settings.password, archiveFile, localFile);
  return Failed(hr) ? ReportSyncError(hr, nullptr, "esl::getarcitem::zip") : hr;
}

HRESULT CSyncStorageArchivePerItem::GetItem(ISyncPathAttribute* path, const char* localFile) {
  if (!m_spAggregated || !path || !localFile) return QV_ESL_ERROR("GetItem");
  if (!m_bSessionOpened) return ReportSyncError(E_FAIL, nullptr, "esl::getitem::init");
  ComPtr<ISyncPathAttribute> archive;
  if (Failed(CreateArchiveFilePath(path, nullptr, archive)))
    return ReportSyncError(E_FAIL, nullptr, "esl::getitem::arcpath");
  const HRESULT unpacked = GetArchiveItem(archive.Get(), localFile);
  // A wrong password must not be mistaken for a missing archive: the plain
  // file is only the stand-in for an archive that cannot be had.
  if (Succeeded(unpacked) || unpacked == kInvalidPassword) return unpacked;
  ComPtr<ISyncPathAttribute> native;
  HRESULT hr = CreateNativeFilePath(path, native);
  if (Succeeded(hr)) hr = m_spAggregated->GetItem(native.Get(), localFile);
  // When neither form can be had, the caller gets the code of the archive attempt, not that of the
  // plain file.
  return Succeeded(hr) ? hr : ReportSyncError(unpacked, nullptr, "esl::getitem::both");
}

HRESULT CSyncStorageArchivePerItem::PutItem(const char* localFile, ISyncPathAttribute* path) {
  if (!m_spAggregated || !path || !localFile) return QV_ESL_ERROR("PutItem");
  if (!m_bSessionOpened) return ReportSyncError(E_FAIL, nullptr, "esl::putitem::init");
  FindData local;
  // The local file is described before packing because the zip entry records its size, attributes
  // and time.
  HRESULT hr = DescribePath(localFile, local);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "esl::putitem::char");
  ArchiveNames names;
  ComPtr<ISyncPathAttribute> archive;
  if (Failed(CreateArchiveFilePath(path, &names, archive)))
    return ReportSyncError(E_FAIL, nullptr, "esl::putitem::arcpath");
  ScopedTempFile packed;
  if (Failed(m_TempFolder.CreateFile(packed.path))) return QV_ESL_ERROR("PutItem");
  // Joins the two 32-bit halves. The cast comes before the shift, which would otherwise exceed the
  // width of the type: high 1 and low 5 give 4294967301.
  const uint64_t size = (uint64_t{local.nFileSizeHigh} << 32) | local.nFileSizeLow;
  hr = ZipFileToArchive(m_Handler, m_Settings.password, names.native, localFile, packed.path, size,
                        local.dwFileAttributes, local.ftLastWriteTime);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "esl::putitem::compress");
  hr = m_spAggregated->PutItem(packed.path.c_str(), archive.Get());
  if (Failed(hr)) return hr;
  ComPtr<ISyncPathAttribute> native;
  // The plain form is deleted only after the archive has been stored, so the contents are never
  // without a stored copy. A failed deletion does not fail the upload; its error info is cleared
  // so that it is not read as belonging to this result. PutItem has no policy, so no version of
  // the plain file is kept.
  if (Succeeded(CreateNativeFilePath(path, native)) && Failed(DeleteForm(native.Get(), nullptr)))
    SetErrorInfo(nullptr);
  return hr;
}

HRESULT CSyncStorageArchivePerItem::CopyItem(ISyncPathAttribute* target,
                                             ISyncPhysicalSystem* source,
                                             ISyncPathAttribute* sourcePath,
                                             ISyncItemCharacteristics* sourceItem,
                                             ISyncItemCharacteristics** created) {
  if (!m_spAggregated || !target || !source) return QV_ESL_ERROR("CopyItem");
  // The comparison is with the inner storage, since that is the one that receives the packed file.
  if (!IsSameSimilarType(source, m_spAggregated.Get()))
    return ReportSyncError(E_FAIL, nullptr, "esl::copyitem::unsupported");
  ComPtr<ISyncItemCharacteristics> item(sourceItem);
  // Characteristics passed by the caller save a request to the source. sourcePath is needed only
  // without them, since the file's place is otherwise taken from the item's own location.
  if (!item &&
      (!sourcePath || Failed(source->GetItemCharacteristics(sourcePath, item.Out())) || !item))
    return QV_ESL_ERROR("CopyItem");
  return SetArchiveFileToAggregatedSystem(target, source, item.Get(), m_spChangePolicy.Get(),
                                          created);
}

HRESULT CSyncStorageArchivePerItem::CloneItemCharacteristicsForLocalPath(
    const std::string& localFile, ISyncItemCharacteristics* sourceItem,
    ComPtr<ISyncPathAttribute>& path, ComPtr<ISyncItemCharacteristics>& clone) {
  // Takes the part after the last slash: "/a/b/f1" gives "f1". Without a slash, npos + 1 wraps to
  // 0 and the whole text is the leaf.
  const std::string leaf = localFile.substr(localFile.rfind('/') + 1);
  ComPtr<ISyncAttribute> name;
  if (Failed(MakeStringAttribute(CID(leaf), leaf.c_str(), name)) ||
      Failed(m_spTempStorage->CreatePathAttribute(name.Get(), nullptr, path.Out())))
    return ReportSyncError(E_FAIL, nullptr, "esl::clonelocalitem::path");
  if (Failed(m_spTempStorage->CreateSynchronizationItem(path.Get(), clone.Out())) || !clone)
    return ReportSyncError(E_FAIL, nullptr, "esl::clonelocalitem::item");
  // The archive travels with the source file's name, size, time and attributes.
  SyncPosition position{};
  if (Failed(sourceItem->GetHeadPosition(&position))) return QV_ESL_ERROR("CloneItem");
  // Clones are stored rather than the source's own value objects, so a later change to the copy
  // does not reach the source item.
  while (position) {
    CID id;
    ComPtr<ISyncAttribute> value, copy;
    if (Failed(sourceItem->GetNextAssoc(&position, &id, value.Out())) || !value ||
        Failed(value->Clone(copy.Out())) || Failed(clone->SetElement(id, copy.Get())))
      return QV_ESL_ERROR("CloneItem");
  }
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::SetArchiveFileToAggregatedSystem(
    ISyncPathAttribute* target, ISyncPhysicalSystem* source, ISyncItemCharacteristics* sourceItem,
    ISyncVersionPolicy* policy, ISyncItemCharacteristics** created) {
  // CopyItem and ConvertNativeFileToArchiveFile both end here. The source is fetched into one
  // temporary file, packed into a second, copied to the inner storage under the archive name, and
  // only then is the plain form removed.
  ComPtr<ISyncPathAttribute> location;
  if (Failed(sourceItem->GetLocation(location.Out())) || !location)
    return QV_ESL_ERROR("SetArchiveFileToAggregatedSystem");
  FileFacts facts;
  if (Failed(GetCommonFileCharacteristicsForArchive(sourceItem, facts)))
    return ReportSyncError(E_FAIL, nullptr, "esl::setitem::info");
  ScopedTempFile plain, packed;
  if (Failed(m_TempFolder.CreateFile(plain.path)) || Failed(m_TempFolder.CreateFile(packed.path)))
    return QV_ESL_ERROR("SetArchiveFileToAggregatedSystem");
  ArchiveNames names;
  ComPtr<ISyncPathAttribute> archive;
  if (Failed(CreateArchiveFilePath(target, &names, archive)))
    return ReportSyncError(E_FAIL, nullptr, "esl::setitem::arcpath");
  ComPtr<ISyncPathAttribute> clonePath;
  ComPtr<ISyncItemCharacteristics> clone;
  // Needs only the name of the packed file, not its contents, so it runs before the download and a
  // failure here costs no transfer.
  HRESULT hr = CloneItemCharacteristicsForLocalPath(packed.path, sourceItem, clonePath, clone);
  if (Failed(hr)) return hr;
  hr = source->GetItem(location.Get(), plain.path.c_str());
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "esl::setitem::get");
  hr = ZipFileToArchive(m_Handler, m_Settings.password, names.native, plain.path, packed.path,
                        facts.size, facts.attributes, facts.lastWrite);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "esl::setitem::compress");
  // The temporary storage stands as the source, so the inner storage copies the archive as it
  // would any local file. The clone passes on the original's values, and `created` describes the
  // stored archive.
  hr = m_spAggregated->CopyItem(archive.Get(), m_spTempStorage.Get(), clonePath.Get(), clone.Get(),
                                created);
  if (Failed(hr)) return hr;
  ComPtr<ISyncPathAttribute> native;
  // In a conversion the target is the source file itself, so this step keeps a version of the
  // original, when there is a policy, and removes it. It must stay behind the successful copy. A
  // failure leaves the plain file beside the archive, and the copy still counts as done.
  if (Succeeded(CreateNativeFilePath(target, native)) && Failed(DeleteForm(native.Get(), policy)))
    SetErrorInfo(nullptr);
  return hr;
}

HRESULT CSyncStorageArchivePerItem::ConvertNativeFileToArchiveFile(
    ISyncItemCharacteristics* item, ISyncVersionPolicy* policy,
    ISyncItemCharacteristics** created) {
  ComPtr<ISyncPathAttribute> location;
  if (Failed(item->GetLocation(location.Out())) || !location)
    return QV_ESL_ERROR("ConvertNativeFileToArchiveFile");
  // The inner storage is source and target at once. An item at "a.txt" is fetched from there,
  // stored as "a.txt._sa.zip", and "a.txt" is then deleted under the policy.
  return SetArchiveFileToAggregatedSystem(location.Get(), m_spAggregated.Get(), item, policy,
                                          created);
}

HRESULT CSyncStorageArchivePerItem::MoveItem(ISyncPathAttribute*, ISyncPathAttribute*) {
  return E_NOTIMPL;
}

HRESULT CSyncStorageArchivePerItem::CreateCollection(ISyncPhysicalSystem* source,
                                                     ISyncPathAttribute* path,
                                                     ISyncItemCharacteristics** created) {
  if (!m_spAggregated) return QV_ESL_ERROR("CreateCollection");
  // Folders have no archive form, so they are created and deleted directly in the inner storage.
  return m_spAggregated->CreateCollection(source, path, created);
}

HRESULT CSyncStorageArchivePerItem::DeleteForm(ISyncPathAttribute* path,
                                               ISyncVersionPolicy* policy) {
  const HRESULT hr = m_spAggregated->DeleteItem(path, policy);
  // Callers delete a form without knowing whether it exists, so "not found" becomes S_OK and its
  // error info is cleared. Any other result, success included, goes back unchanged.
  if (!IsFileOrPathNotFound(hr)) return hr;
  SetErrorInfo(nullptr);
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::DeleteItem(ISyncPathAttribute* path,
                                               ISyncVersionPolicy* policy) {
  if (!m_spAggregated || !path) return QV_ESL_ERROR("DeleteItem");
  ComPtr<ISyncPathAttribute> archive, native;
  if (Failed(CreateArchiveFilePath(path, nullptr, archive)))
    return ReportSyncError(E_FAIL, nullptr, "esl::deleteitem::arcpath");
  // Either form may be missing; one that is there and stays is a failure.
  HRESULT hr = DeleteForm(archive.Get(), policy);
  // Stops before the plain form is touched, so a failure on the archive leaves the plain file in
  // place.
  if (Failed(hr)) return hr;
  if (Failed(CreateNativeFilePath(path, native)))
    return ReportSyncError(E_FAIL, nullptr, "esl::deleteitem::nativepath");
  return DeleteForm(native.Get(), policy);
}

HRESULT CSyncStorageArchivePerItem::DeleteCollection(ISyncPathAttribute* path) {
  if (!m_spAggregated) return QV_ESL_ERROR("DeleteCollection");
  return m_spAggregated->DeleteCollection(path);
}

HRESULT CSyncStorageArchivePerItem::FindFirstItem(ISyncPathAttribute* folder,
                                                  SyncFindHandle* handle,
                                                  ISyncItemCharacteristics** item) {
  if (!m_spAggregated || !folder || !handle || !item) return QV_ESL_ERROR("FindFirstItem");
  *handle = nullptr;
  *item = nullptr;
  SyncFindHandle inner = nullptr;
  ComPtr<ISyncItemCharacteristics> stored;
  HRESULT hr = m_spAggregated->FindFirstItem(folder, &inner, stored.Out());
  // An empty folder answers S_OK with no item and has already ended its own listing, so there is
  // no inner handle to close.
  if (Failed(hr) || !stored) return hr;
  // Both forms of a file must meet: the whole folder is read first.
  auto listing = std::make_unique<CPerItemListing>();
  // The inner storage signals the end with S_OK and no characteristics, which leaves `stored`
  // empty and ends the loop with hr still a success.
  while (stored) {
    std::string name;
    if (Failed(GetFileNameFromSyncItem(stored.Get(), name))) {
      hr = ReportSyncError(E_FAIL, nullptr, "esl::resolve::name");
      break;
    }
    int32_t collection = 0;
    if (Failed(stored->IsCollection(&collection))) {
      hr = ReportSyncError(E_FAIL, nullptr, "esl::resolve::folder");
      break;
    }
    // The listing gets the stored name, with or without the suffix, and the folder flag, so that
    // it can tell the two forms of a file apart from folders.
    hr = listing->ResolveItem(stored.Get(), name, collection != 0);
    if (Failed(hr)) break;
    hr = m_spAggregated->FindNextItem(&inner, stored.Out());
    if (Failed(hr)) break;
  }
  // Reached on every way out of the loop, so the inner listing is closed after a failure as well.
  if (inner) m_spAggregated->FindCloseItem(inner);
  // On failure the unique_ptr frees the listing and *handle is still null, so the caller has
  // nothing to close.
  if (Failed(hr)) return hr;
  // Takes the first resolved item. The listing then passes to the caller through the handle and
  // lives until FindCloseItem deletes it.
  listing->Next(item);
  *handle = listing.release();
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::FindNextItem(SyncFindHandle* handle,
                                                 ISyncItemCharacteristics** item) {
  if (!handle || !*handle || !item) return QV_ESL_ERROR("FindNextItem");
  // FindFirstItem has already read the whole folder and closed the inner listing, so this step
  // only walks what was gathered and makes no request to the storage.
  static_cast<CPerItemListing*>(*handle)->Next(item);
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::FindCloseItem(SyncFindHandle handle) {
  if (!handle) return QV_ESL_ERROR("FindCloseItem");
  // The handle must come from this class's FindFirstItem, and be closed once; the cast from void*
  // cannot check either.
  delete static_cast<CPerItemListing*>(handle);
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::GetItemCharacteristics(ISyncPathAttribute* path,
                                                           ISyncItemCharacteristics** item) {
  if (!m_spAggregated) return QV_ESL_ERROR("GetItemCharacteristics");
  // The path is used as given and the other form is not tried, so a caller has to pass the path of
  // the form it means, such as one made by CreateStoragePathAttribute.
  return m_spAggregated->GetItemCharacteristics(path, item);
}

HRESULT CSyncStorageArchivePerItem::CreateSynchronizationItem(ISyncPathAttribute* path,
                                                              ISyncItemCharacteristics** item) {
  if (!m_spAggregated) return QV_ESL_ERROR("CreateSynchronizationItem");
  return m_spAggregated->CreateSynchronizationItem(path, item);
}

HRESULT CSyncStorageArchivePerItem::CreatePathAttribute(ISyncAttribute* name,
                                                        ISyncPathAttribute* parent,
                                                        ISyncPathAttribute** path) {
  if (!m_spAggregated) return QV_ESL_ERROR("CreatePathAttribute");
  return m_spAggregated->CreatePathAttribute(name, parent, path);
}

HRESULT CSyncStorageArchivePerItem::InitializePhysicalSystem(ISyncPhysicalSystem* system) {
  // The inner storage can be set only once. A second call fails instead of swapping the storage
  // under an open session.
  if (!system || m_spAggregated) return QV_ESL_ERROR("InitializePhysicalSystem");
  m_spAggregated = ComPtr(system);
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::GetAggregatedSystem(ISyncPhysicalSystem** system) {
  if (!system) return QV_ESL_ERROR("GetAggregatedSystem");
  m_spAggregated.CopyTo(system);
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::GetSpecialStorageState(ISyncItemCharacteristics* item,
                                                           int32_t* state) {
  if (!item || !state) return QV_ESL_ERROR("GetSpecialStorageState");
  *state = ReadSpecialState(item);
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::SetSpecialStorageState(ISyncItemCharacteristics* item,
                                                           int32_t state) {
  if (!item) return QV_ESL_ERROR("SetSpecialStorageState");
  // kArchiveNewer serves as the highest accepted value, so a new state numbered above it would be
  // refused until this check is changed.
  if (state > special_state::kArchiveNewer)
    return ReportSyncError(E_FAIL, nullptr, "esl::SetSpecialStorageState");
  if (Failed(SetConflictState(item, state))) return QV_ESL_ERROR("SetSpecialStorageState");
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::ProcessItemForSpecialState(ISyncItemCharacteristics* item,
                                                               ISyncVersionPolicy* policy,
                                                               ISyncItemCharacteristics** result) {
  if (!m_spAggregated || !item || !result) return QV_ESL_ERROR("ProcessItemForSpecialState");
  *result = nullptr;
  // Folders have no archive form: the answer is S_OK with a null result, which callers must
  // expect.
  if (IsCollection(item)) return S_OK;
  const int32_t state = ReadSpecialState(item);
  ComPtr<ISyncPathAttribute> location;
  if (Failed(item->GetLocation(location.Out())) || !location)
    return QV_ESL_ERROR("ProcessItemForSpecialState");
  switch (state) {
    // The plain file is the only copy or the newer one, so it is packed into the archive and then
    // removed. The result describes the archive that was created.
    case special_state::kOnlyPlain:
    case special_state::kPlainNewer:
      return ConvertNativeFileToArchiveFile(item, policy, result);
    // The archive already holds the newer contents, so only the plain file goes, under the policy,
    // and the result is the item that was passed in. DeleteItem is called directly here, so unlike
    // with DeleteForm a plain file that has vanished is reported as a failure.
    case special_state::kArchiveNewer: {
      ComPtr<ISyncPathAttribute> native;
      if (Failed(CreateNativeFilePath(location.Get(), native)))
        return QV_ESL_ERROR("ProcessItemForSpecialState");
      const HRESULT hr = m_spAggregated->DeleteItem(native.Get(), policy);
      ComPtr<ISyncItemCharacteristics>(item).CopyTo(result);
      return hr;
    }
    // kOnlyArchive ends here as well, as an error, so this method is to be called only for items
    // that still have a plain form.
    default:
      return ReportSyncError(E_FAIL, nullptr, "esl::process::unkn");
  }
}

HRESULT CSyncStorageArchivePerItem::NeedsStoragePathAttribute(int32_t* needed) {
  if (!needed) return QV_ESL_ERROR("NeedsStoragePathAttribute");
  *needed = 1;
  return S_OK;
}

HRESULT CSyncStorageArchivePerItem::CreateStoragePathAttribute(int32_t form, ISyncAttribute* name,
                                                               ISyncPathAttribute* parent,
                                                               ISyncPathAttribute** path) {
  std::string text;
  if (!m_spAggregated || !path || Failed(TextOfName(name, text)))
    return QV_ESL_ERROR("CreateStoragePathAttribute");
  // Form 1 asks for the archive name and any other value for the plain one, whichever form the
  // given name has: "a.txt" with form 1 gives "a.txt._sa.zip", and that name with form 0 gives
  // "a.txt".
  const ArchiveNames names = BuildArchiveName(text);
  ComPtr<ISyncAttribute> value;
  if (Failed(
          MakeStringAttribute(NullCID, (form == 1 ? names.archive : names.native).c_str(), value)))
    return QV_ESL_ERROR("CreateStoragePathAttribute");
  return m_spAggregated->CreatePathAttribute(value.Get(), parent, path);
}

HRESULT CSyncStorageArchivePerItem::GetStorageHumanReadableName(int32_t form,
                                                                ISyncItemCharacteristics* item,
                                                                ISyncAttribute** name) {
  if (!item || !name) return QV_ESL_ERROR("GetStorageHumanReadableName");
  // A folder has a single name with no second form, so this is a bare E_FAIL without a report.
  if (IsCollection(item)) return E_FAIL;
  std::string text;
  if (Failed(GetFileNameFromSyncItem(item, text)))
    return QV_ESL_ERROR("GetStorageHumanReadableName");
  const ArchiveNames names = BuildArchiveName(text);
  bool archive = form == 1;
  // The item's state overrides the requested form, because it tells which form exists or is newer.
  // With kOnlyPlain, form 1 still yields the plain name; the request decides only for states not
  // listed here.
  switch (ReadSpecialState(item)) {
    case special_state::kOnlyArchive:
    case special_state::kArchiveNewer:
      archive = true;
      break;
    case special_state::kOnlyPlain:
    case special_state::kPlainNewer:
      archive = false;
      break;
    default:
      break;
  }
  ComPtr<ISyncAttribute> value;
  if (Failed(MakeStringAttribute(NullCID, (archive ? names.archive : names.native).c_str(), value)))
    return QV_ESL_ERROR("GetStorageHumanReadableName");
  *name = value.Detach();
  return S_OK;
}

int32_t CSyncStorageArchivePerItem::AcceptanceChangesPolicy() {
  if (!m_spAggregated) {
    // The return value is a truth value and cannot carry a failure, so the error is only reported
    // and 1 is answered.
    QV_ESL_ERROR("AcceptanceChangesPolicy");
    return 1;
  }
  const ComPtr<ISyncStoragePolicy> inner = QueryAs<ISyncStoragePolicy>(m_spAggregated);
  // An inner storage without a policy interface counts as one whose changes take effect when each
  // operation ends.
  return inner ? inner->AcceptanceChangesPolicy() : 1;
}

int32_t CSyncStorageArchivePerItem::ExistenceCollectionPolicy() {
  if (!m_spAggregated) {
    QV_ESL_ERROR("ExistenceCollectionPolicy");
    return 1;
  }
  const ComPtr<ISyncStoragePolicy> inner = QueryAs<ISyncStoragePolicy>(m_spAggregated);
  // Without a policy interface folders count as items of their own, to be created before a version
  // moves into them.
  return inner ? inner->ExistenceCollectionPolicy() : 1;
}

int32_t CSyncStorageArchivePerItem::MovementItemPolicy() {
  if (!m_spAggregated) {
    QV_ESL_ERROR("MovementItemPolicy");
    return 1;
  }
  const ComPtr<ISyncStoragePolicy> inner = QueryAs<ISyncStoragePolicy>(m_spAggregated);
  // The fallback is 0 here, unlike in the other two: a storage that states no policy is taken to
  // keep versions by copying, which does not require it to move items.
  return inner ? inner->MovementItemPolicy() : 0;
}

}  // namespace qv
