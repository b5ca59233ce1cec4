/*
 * Presents one ZIP archive as a storage whose entries can be listed, read, written, copied, moved
 * and deleted. OpenSession reads the archive into an entry table; changes then go to that table,
 * with new contents lying in a staging folder or in the source file until CloseSession is asked to
 * save. Saving writes a complete new archive beside the old one and renames it into place if the
 * old one is still as it was at opening. Paths reach the table through CreatePathInArchive, and
 * FindLiveEntry hides entries deleted in the session. CloseArchive ends a session and drops
 * whatever was not saved.
 */
#include "storage/local/archive/LocalArchive.h"

#include <sys/stat.h>

#include <cinttypes>
#include <memory>
#include <utility>

#include "attributes/AttributeHelpers.h"
#include "attributes/CmnPathAttributes.h"
#include "attributes/SyncBufferFiles.h"
#include "framework/system/SystemPaths.h"
#include "platform/FileTime.h"
#include "platform/FolderScan.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "storage/BackendHelpers.h"
#include "storage/StorageKinds.h"
#include "storage/StorageResults.h"
#include "storage/backend/BackendFactory.h"
#include "storage/local/VersionPolicies.h"
#include "storage/locations/LocationKeys.h"

namespace qv {
namespace {

// A macro, not a function, so that __LINE__ is the line of the failing check rather than of a
// helper.
#define QV_LARC_ERROR(operation) GeneralError(operation, __LINE__)

// Stands at the start of a listing handle, so that AsFindHandle can turn down a pointer whose
// first field holds something else.
constexpr uint32_t kFindHandleMarker = 32;
// Win32 error 13, ERROR_INVALID_DATA, in HRESULT form: 0x80070000 plus 0x0D. Answered when the
// entry table refuses a copy, move, new folder or deletion.
constexpr HRESULT kInvalidData = static_cast<HRESULT>(0x8007000D);
// Progress is passed on at most every 200 KiB.
constexpr uint64_t kProgressStep = 204'800;

constexpr char kExtractFailed[] = "Password probably is incorrect or bad archive format";

// State of one listing between FindFirstItem and FindCloseItem. It holds a reference to the
// folder's path, because the path of each child is built from it.
struct CLocalArchiveFindHandle {
  uint32_t marker = kFindHandleMarker;
  ComPtr<ISyncPathAttribute> folderPath;
  CArchiveObject::ChildPosition position;
};

// Answers null for a null handle as well as for a wrong marker, so callers need a single check.
CLocalArchiveFindHandle* AsFindHandle(SyncFindHandle handle) {
  auto* found = static_cast<CLocalArchiveFindHandle*>(handle);
  return found && found->marker == kFindHandleMarker ? found : nullptr;
}

// Characteristics of an entry located at `location`.
HRESULT CreateSyncFileCharacteristicsByArchiveCharacteristics(ISyncPathAttribute* location,
                                                              const std::string& name,
                                                              uint64_t size, uint64_t time,
                                                              uint32_t attributes,
                                                              ISyncItemCharacteristics** item) {
  CSyncFileSystemItemCharacteristics* created = nullptr;
  if (Failed(CSyncFileSystemItemCharacteristics::CreateInstance(&created)))
    return QV_STORAGE_GENERAL_ERROR(
        "CSyncLocalArchivePhysicalSystem::CreateSyncFileCharacteristicsByArchiveCharacteristics");
  // Holds the object from here on, so the failure return below releases it; on success Detach
  // passes that reference to the caller. When no item pointer is given the object is released and
  // the answer is still S_OK.
  ComPtr<ISyncItemCharacteristics> kept(created);
  created->SetLocation(location);
  if (Failed(created->InitializeFileAttributes(name.c_str(), size, time, attributes)))
    return QV_STORAGE_GENERAL_ERROR(
        "CSyncLocalArchivePhysicalSystem::CreateSyncFileCharacteristicsByArchiveCharacteristics");
  if (item) *item = kept.Detach();
  return S_OK;
}

HRESULT CharacteristicsOfEntry(ISyncPathAttribute* location, const CArchiveItem& entry,
                               ISyncItemCharacteristics** item) {
  return CreateSyncFileCharacteristicsByArchiveCharacteristics(
      location, std::string(entry.GetName()), entry.Size(), entry.ModificationTime(),
      entry.Attributes(), item);
}

// Removes a staged file on the ways out that do not keep it.
struct ScopedStagedFile {
  std::string path;
  ~ScopedStagedFile() { RemoveStagedFile(path); }
  // Takes the name out, so the destructor no longer knows the file and it outlives the scope. Call
  // it only once something else relies on the file.
  std::string Keep() { return std::exchange(path, std::string()); }
};

// The one attribute a local file can take over from its entry.
void KeepReadOnly(const char* localFile, uint32_t attributes) {
  // Clears the write bits of owner, group and others and leaves the rest: 0644 becomes 0444.
  // Without the read-only flag the mode stays as the extraction left it.
  struct stat info {};
  if ((attributes & kFileAttributeReadOnly) && stat(localFile, &info) == 0)
    chmod(localFile, info.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
}

// Two 64-bit words of 16 zero-padded digits each, so the name has 32 characters whatever the ID.
std::string RootFolderName(const CID& id) {
  // Always hex: the raw form of a printable ID may hold a "/".
  return Format("%016" PRIX64 "%016" PRIX64, id.Word(0), id.Word(1));
}

}  // namespace

HRESULT CSyncLocalArchivePhysicalSystem::GeneralError(const char* operation, int line) {
  return ReportGeneralErrorAt(Format("CSyncLocalArchivePhysicalSystem::%s", operation).c_str(),
                              line);
}

// The root path has to exist before a session does: AddLegToPathDefinition adds the legs to it,
// and InitializePathFolder later reads the archive's path back from it.
HRESULT CSyncLocalArchivePhysicalSystem::FinalConstruct() {
  m_spRoot = ComPtr(NewComObject<CSyncRootFileSystemPathAttribute>());
  return m_spRoot ? S_OK : E_OUTOFMEMORY;
}

// Closes without saving: changes still pending are lost unless CloseSession saved them before.
CSyncLocalArchivePhysicalSystem::~CSyncLocalArchivePhysicalSystem() { CloseArchive(); }

HRESULT CSyncLocalArchivePhysicalSystem::GetExplicitType(int32_t* type) {
  if (!type) return QV_LARC_ERROR("GetExplicitType");
  *type = storage_type::kLocalArchive;
  return S_OK;
}

HRESULT CSyncLocalArchivePhysicalSystem::GetSimilarType(int32_t* family) {
  if (!family) return QV_LARC_ERROR("GetSimilarType");
  *family = 0;
  return S_OK;
}

HRESULT CSyncLocalArchivePhysicalSystem::AddLegToPathDefinition(const char* leg,
                                                                ISyncAttributeMap* members) {
  if (!leg || !m_spRoot) return QV_LARC_ERROR("AddLegToPathDefinition");
  return m_spRoot->AddLeg(leg, members);
}

// Takes the archive's file path from the root's name and derives the metadata paths inside the
// archive. It has to run after the legs were added; an empty name fails the open.
HRESULT CSyncLocalArchivePhysicalSystem::InitializePathFolder() {
  ComPtr<ISyncAttribute> name;
  if (!m_spRoot || Failed(m_spRoot->GetName(name.Out())) ||
      Failed(GetStringAttributeText(name.Get(), m_StrArchivePath)) || m_StrArchivePath.empty())
    return E_FAIL;
  if (!AddFileSystemPath(m_spRoot.Get(), "_QUELVAR", m_spMetadataFolder.Out()))
    return ReportSyncError(E_FAIL, nullptr, "larc::initpath::matadata");
  if (!AddFileSystemPath(m_spMetadataFolder.Get(), "metadata.xml", m_spMetadataFile.Out()))
    return ReportSyncError(E_FAIL, nullptr, "larc::initpath::create_metadata_def");
  if (!AddFileSystemPath(m_spMetadataFolder.Get(), "Versioning", m_spVersioningFolder.Out()))
    return ReportSyncError(E_FAIL, nullptr, "larc::initpath::versioning");
  CID id;
  if (Failed(m_spRoot->GetAttrubuteID(&id))) return E_FAIL;
  // Staged contents of the user's files: in a folder of the user's own. The
  // ID is only a 16-byte digest of the archive's path, which two archives may
  // share: the folder's name is made unique, so no session empties another's.
  return m_Staging.CreateUnique("larc-" + RootFolderName(id));
}

HRESULT CSyncLocalArchivePhysicalSystem::InitializeRootCharacteristics(
    ISyncItemCharacteristics** root) {
  FindData found;
  const HRESULT hr = DescribePath(m_StrArchivePath, found);
  if (Failed(hr) && !IsFileOrPathNotFound(hr))
    ReportSyncError(hr, nullptr, "larc::InitializeRootCharacteristics");
  // A missing archive is normal before the first save and is not reported. Other failures are
  // reported, but they too end in a blank folder description, so this step does not stop the open.
  if (Failed(hr)) {
    found = FindData{};
    found.dwFileAttributes = kFileAttributeNormal | kFileAttributeDirectory;
  } else {
    // The file's own attributes, size and time stay and the folder flag is added: to callers the
    // archive is a container, not a file.
    found.dwFileAttributes |= kFileAttributeDirectory;
  }
  // The size comes in two 32-bit halves: high 1 and low 5 give 4,294,967,301 bytes.
  const uint64_t size = (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
  return CreateSyncFileCharacteristicsByArchiveCharacteristics(
      m_spRoot.Get(), SplitPath(m_StrArchivePath).name, size, found.ftLastWriteTime,
      found.dwFileAttributes, root);
}

// The steps build on each other: paths and settings, ZIP library, handler, identity, entries. A
// call on a session already open answers S_OK and leaves root as the caller set it.
HRESULT CSyncLocalArchivePhysicalSystem::OpenSession(ISyncItemCharacteristics** root,
                                                     ISyncAttribute** information) {
  if (information) *information = nullptr;
  if (m_bSessionOpened) return S_OK;
  // Clears what an earlier open that failed halfway may have left, such as its staging folder. It
  // also drops the change policy, so CreateVersionPolicy has to come after OpenSession.
  CloseArchive();
  const ArchiveSettingKeys keys{::ArchivePassword, ::EncryptMethod, ::CompressLevel,
                                ::CompressMethod, "larc"};
  if (Failed(InitializePathFolder()) ||
      Failed(ReadArchiveSettings(m_spRoot.Get(), keys, m_Settings)))
    return QV_LARC_ERROR("OpenSession");
  HRESULT hr = LoadZipLibrary();
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "The Zip library hasn't been initialized");
  std::string archive;
  if (Failed(MakeLongPath(m_StrArchivePath, archive))) return QV_LARC_ERROR("OpenSession");
  hr = CreateZipArchiveHandler(m_Handler);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "The archive instance wasn't created");
  // Noted before the read: a change that comes after it is seen at the save.
  hr = NoteFileIdentity(archive, m_OpenedArchive);
  if (Succeeded(hr)) hr = m_Entries.ReadArchive(m_Handler, archive);
  // Not found is no failure here: the session opens without entries and a later save creates the
  // archive. The flag remembers which case it was.
  m_bArchiveExists = Succeeded(hr) ? 1 : 0;
  if (Failed(hr) && !IsFileOrPathNotFound(hr)) {
    CloseArchive();
    return ReportSyncError(hr, nullptr, "The archive hasn't been read");
  }
  ComPtr<ISyncItemCharacteristics> rootItem;
  if (Failed(InitializeRootCharacteristics(rootItem.Out()))) {
    CloseArchive();
    return QV_LARC_ERROR("OpenSession");
  }
  m_bSessionOpened = 1;
  if (root) *root = rootItem.Detach();
  return S_OK;
}

HRESULT CSyncLocalArchivePhysicalSystem::IsSessionOpened(int32_t* opened) {
  if (!opened) return QV_LARC_ERROR("IsSessionOpened");
  *opened = m_bSessionOpened;
  return S_OK;
}

// A failed save returns early and leaves the session open with its entries and staged files, so
// the caller can try again or close without saving. With no session open the answer is S_OK.
HRESULT CSyncLocalArchivePhysicalSystem::CloseSession(int32_t save) {
  if (!m_bSessionOpened) return S_OK;
  if (save) {
    const HRESULT hr = SaveArchive();
    if (Failed(hr)) return hr;
  }
  CloseArchive();
  return S_OK;
}

// Goes back to the state before OpenSession and may run more than once. Staged contents vanish
// with the staging folder, so a save has to be finished before this. The root path stays, so the
// same object can open again.
void CSyncLocalArchivePhysicalSystem::CloseArchive() {
  m_Entries.RemoveAll();
  m_Handler = ZipArchiveHandler();
  m_Staging.Remove();
  m_spChangePolicy.Reset();
  m_bSessionOpened = 0;
  m_bArchiveExists = 0;
}

// Builds the whole archive in a temporary sibling, then swaps it in. The old archive is not
// touched before ReplaceWithFile, and on a failure the scoped name removes the sibling.
HRESULT CSyncLocalArchivePhysicalSystem::SaveArchive() {
  std::string archive;
  if (Failed(MakeLongPath(m_StrArchivePath, archive))) return QV_LARC_ERROR("SaveArchive");
  const std::string folder = SplitPath(archive).parent;
  // The folder of a new archive may not exist yet; a path without a parent part needs none made.
  HRESULT hr = folder.empty() ? S_OK : CreateFolderWithParents(folder);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "larc::closesession::root");
  ScopedStagedFile written;
  hr = CreateSiblingTempFile(archive, written.path);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "larc::closesession::tempfile");
  // Starts the count afresh, since a value left from an earlier save would distort the difference
  // taken in SaveProgress.
  m_nLastProgress = 0;
  hr = m_Entries.UpdateArchive(m_Handler, written.path, m_Settings.password, m_Settings.encryption,
                               m_Settings.level, m_Settings.method, &SaveProgress, this);
  // S_FALSE ends the save as a success without replacing anything; the sibling is removed on
  // return.
  if (hr == S_FALSE) return S_OK;
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "larc::closesession::savearchive");
  // Compared after the long write and right before the rename, so a change made during the write
  // is caught too. A file that was missing at opening but exists now also differs, and is not
  // overwritten.
  FileIdentity now;
  hr = NoteFileIdentity(archive, now);
  if (Failed(hr) || now != m_OpenedArchive)
    return ReportSyncError(
        Failed(hr) ? hr : E_FAIL,
        "The archive was changed by another program while it was open; it was not overwritten",
        "larc::closesession::changed");
  hr = ReplaceWithFile(written.path, archive);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "larc::closesession::copyarchive");
  // The rename has used up the temporary name, so there is nothing left to remove.
  written.Keep();
  return S_OK;
}

// Handed to UpdateArchive as its callback, with this object as `backend`. A report that is passed
// on returns what FireProgress answers; one that is held back returns 0.
int32_t CSyncLocalArchivePhysicalSystem::SaveProgress(uint64_t total, uint64_t done,
                                                      void* backend) {
  auto* self = static_cast<CSyncLocalArchivePhysicalSystem*>(backend);
  if (!self) return 1;
  // Starting from 0, a `done` of 204,800 is held back and 204,801 is passed on. The call where
  // `done` equals `total` goes through however small the step, so the end is reported.
  if (done != total && done - self->m_nLastProgress <= kProgressStep) return 0;
  self->m_nLastProgress = done;
  return self->FireProgress(total, done);
}

// The root path exists from FinalConstruct, the other three only once InitializePathFolder has run
// in OpenSession. An unknown kind gives a null path and E_FAIL.
HRESULT CSyncLocalArchivePhysicalSystem::GetSpecialPath(int32_t kind, ISyncPathAttribute** path) {
  if (!path) return QV_LARC_ERROR("GetSpecialPath");
  *path = nullptr;
  switch (kind) {
    case kSpecialPathRoot:
      m_spRoot.CopyTo(reinterpret_cast<CSyncRootFileSystemPathAttribute**>(path));
      return S_OK;
    case kSpecialPathMetadata:
      m_spMetadataFolder.CopyTo(path);
      return S_OK;
    case kSpecialPathMetadataFile:
      m_spMetadataFile.CopyTo(path);
      return S_OK;
    case kSpecialPathVersioning:
      m_spVersioningFolder.CopyTo(path);
      return S_OK;
    default:
      return E_FAIL;
  }
}

// Turns a path into the name the entry table uses. The root is recognised by object identity and
// gives an empty name with S_OK, so a caller that must treat the root apart has to test for an
// empty name.
HRESULT CSyncLocalArchivePhysicalSystem::CreatePathInArchive(ISyncPathAttribute* path,
                                                             std::string& entry) {
  entry.clear();
  if (!path) return E_FAIL;
  if (path == static_cast<ISyncPathAttribute*>(m_spRoot.Get())) return S_OK;
  ComPtr<ISyncAttribute> name;
  if (Failed(path->GetNameFromRoot(name.Out())) ||
      Failed(GetStringAttributeText(name.Get(), entry)))
    return E_FAIL;
  // One leading slash is dropped: "/docs/a.txt" becomes "docs/a.txt".
  if (entry.starts_with('/')) entry.erase(0, 1);
  return S_OK;
}

const CArchiveItem* CSyncLocalArchivePhysicalSystem::FindLiveEntry(const std::string& entry) const {
  const CArchiveItem* found = m_Entries.Find(entry);
  // An entry deleted in this session is gone for every later look.
  return found && !found->IsDeleted() ? found : nullptr;
}

// The entry name serves as the ID, so it tells items apart within this archive only, and a moved
// item has a new one.
HRESULT CSyncLocalArchivePhysicalSystem::GetPathID(ISyncPathAttribute* path, ISyncAttribute** id) {
  std::string entry;
  if (!id || Failed(CreatePathInArchive(path, entry))) return QV_LARC_ERROR("GetPathID");
  ComPtr<ISyncAttribute> value;
  if (Failed(MakeStringAttribute(NullCID, entry.c_str(), value))) return QV_LARC_ERROR("GetPathID");
  *id = value.Detach();
  return S_OK;
}

// The root answers with its own readable name. An item gets the archive's path joined with its
// own: "/home/u/a.zip" and "docs/x" give "/home/u/a.zip/docs/x".
HRESULT CSyncLocalArchivePhysicalSystem::GetHumanReadablePath(ISyncPathAttribute* path,
                                                              ISyncAttribute** text) {
  if (!path || !text) return QV_LARC_ERROR("GetHumanReadablePath");
  if (path == static_cast<ISyncPathAttribute*>(m_spRoot.Get()))
    return m_spRoot->GetHumanReadableName(text);
  ComPtr<ISyncAttribute> relative;
  std::string relativeText;
  if (Failed(path->GetHumanReadableNameFromRoot(relative.Out())) ||
      Failed(GetStringAttributeText(relative.Get(), relativeText)))
    return QV_LARC_ERROR("GetHumanReadablePath");
  const std::string full = JoinPath(m_StrArchivePath, relativeText);
  ComPtr<ISyncAttribute> value;
  if (Failed(MakeStringAttribute(CID(relativeText), full.c_str(), value)))
    return QV_LARC_ERROR("GetHumanReadablePath");
  *text = value.Detach();
  return S_OK;
}

HRESULT CSyncLocalArchivePhysicalSystem::CreateVersionPolicy(int32_t kind,
                                                             ISyncAttributeMap* settings,
                                                             ISyncVersionPolicy** policy) {
  const HRESULT hr = InitializeVersionPolicy(this, settings, policy);
  // A policy of kind 0 is also kept here, and CopyItem runs it before replacing an entry. Policies
  // of other kinds go to the caller alone, who can pass one to DeleteItem.
  if (kind == 0 && policy && Succeeded(hr)) m_spChangePolicy = ComPtr(*policy);
  return hr;
}

// Narrows failures to two: a missing entry keeps its own code, and all others become E_FAIL with
// the text about the password or format.
HRESULT CSyncLocalArchivePhysicalSystem::ExtractEntry(const std::string& entry,
                                                      const std::string& target,
                                                      const char* label) {
  const HRESULT hr = m_Entries.ExtractItem(m_Handler, m_Settings.password, entry, target);
  if (Succeeded(hr)) return hr;
  // An entry the archive does not hold is missing, not damaged: the first
  // run on a ZIP file without metadata reads it so.
  if (hr == E_FILE_NOT_FOUND) return ReportSyncError(hr, nullptr, label);
  return ReportSyncError(E_FAIL, kExtractFailed, label);
}

// The entry is extracted to a staged file and the buffer is filled from there. The staged file is
// removed on each way out, since nothing needs it afterwards.
HRESULT CSyncLocalArchivePhysicalSystem::ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer) {
  std::string entry;
  if (!path || !buffer || Failed(CreatePathInArchive(path, entry)))
    return QV_LARC_ERROR("ReadItem");
  if (!m_bArchiveExists || !FindLiveEntry(entry)) return E_FILE_NOT_FOUND;
  ScopedStagedFile extracted;
  if (Failed(m_Staging.CreateFile(extracted.path))) return QV_LARC_ERROR("ReadItem");
  HRESULT hr = ExtractEntry(entry, extracted.path, "larc::readitem::read");
  if (Failed(hr)) return hr;
  const char* label = nullptr;
  hr = ReadFileToSyncBuffer(extracted.path, buffer, &label);
  return Failed(hr) ? ReportSyncError(hr, nullptr, label) : hr;
}

// Puts the buffer into a staged file and records that file in the entry table; the archive changes
// at the save. No version policy runs here, and the entry gets normal attributes and a time of 0.
HRESULT CSyncLocalArchivePhysicalSystem::WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer) {
  std::string entry;
  if (!path || !buffer || Failed(CreatePathInArchive(path, entry)))
    return QV_LARC_ERROR("WriteItem");
  ScopedStagedFile staged;
  if (Failed(m_Staging.CreateFile(staged.path))) return QV_LARC_ERROR("WriteItem");
  const char* label = nullptr;
  HRESULT hr = WriteSyncBufferToFile(staged.path, buffer, &label);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, label);
  FindData written;
  hr = DescribePath(staged.path, written);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "larc::writeitem::size");
  const uint64_t size = (uint64_t{written.nFileSizeHigh} << 32) | written.nFileSizeLow;
  if (!m_Entries.AddFile(entry, staged.path, size, kFileAttributeNormal, 0))
    return ReportSyncError(E_FAIL, nullptr, "larc::writeitem::add");
  // The entry's content until the save.
  staged.Keep();
  return S_OK;
}

HRESULT CSyncLocalArchivePhysicalSystem::GetItem(ISyncPathAttribute* path, const char* localFile) {
  std::string entry;
  if (!path || !localFile || Failed(CreatePathInArchive(path, entry)))
    return QV_LARC_ERROR("GetItem");
  if (!m_bArchiveExists || !FindLiveEntry(entry)) return E_FILE_NOT_FOUND;
  const HRESULT hr = ExtractEntry(entry, localFile, "larc::getitem::read");
  if (Failed(hr)) return hr;
  // Applied only after the content is written, and only from an entry that is still in the table.
  if (const CArchiveItem* found = m_Entries.Find(entry))
    KeepReadOnly(localFile, found->Attributes());
  return S_OK;
}

// The caller's own file is recorded, not a copy of it. As with a drive source in CopyItem, it has
// to stay in place until the session is saved.
HRESULT CSyncLocalArchivePhysicalSystem::PutItem(const char* localFile, ISyncPathAttribute* path) {
  if (!path || !localFile) return QV_LARC_ERROR("PutItem");
  FindData local;
  HRESULT hr = DescribePath(localFile, local);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "larc::putitem::char");
  std::string entry;
  if (Failed(CreatePathInArchive(path, entry))) return QV_LARC_ERROR("PutItem");
  const uint64_t size = (uint64_t{local.nFileSizeHigh} << 32) | local.nFileSizeLow;
  if (!m_Entries.AddFile(entry, localFile, size, local.dwFileAttributes, local.ftLastWriteTime))
    return ReportSyncError(E_FAIL, nullptr, "larc::putitem::add");
  return S_OK;
}

// Settles time and attributes, finds or fetches a local file with the content, keeps the old
// version, and only then records the entry. The archive file itself waits for the save.
HRESULT CSyncLocalArchivePhysicalSystem::CopyItem(ISyncPathAttribute* target,
                                                  ISyncPhysicalSystem* source,
                                                  ISyncPathAttribute* sourcePath,
                                                  ISyncItemCharacteristics* sourceItem,
                                                  ISyncItemCharacteristics** created) {
  if (!target || !source || (!sourcePath && !sourceItem)) return QV_LARC_ERROR("CopyItem");
  if (!IsSameSimilarType(this, source)) return E_FAIL;
  std::string entry;
  if (Failed(CreatePathInArchive(target, entry))) return QV_LARC_ERROR("CopyItem");
  // Defaults for a source given only by its path. With a source item its own values replace them,
  // and a time that cannot be read falls back to the present.
  uint64_t time = CurrentFileTime();
  uint64_t attributes = kFileAttributeNormal;
  if (sourceItem) {
    if (Failed(GetLastModificationFileTime(sourceItem, &time))) time = CurrentFileTime();
    ComPtr<ISyncNumberAttribute> word;
    if (Succeeded(GetAttributeFromMap(sourceItem, kItemAttributes, word)) && word)
      word->Get(&attributes);
  }
  // A path given by the caller wins; otherwise the item names its own location. The check at the
  // top ensures that there is an item in that case.
  ComPtr<ISyncPathAttribute> location(sourcePath);
  if (!location && (Failed(sourceItem->GetLocation(location.Out())) || !location))
    return QV_LARC_ERROR("CopyItem");
  int32_t type = 0;
  source->GetExplicitType(&type);
  std::string local;
  ScopedStagedFile fetched;
  if (type == storage_type::kFixedDrive || type == storage_type::kRemovableDrive ||
      type == storage_type::kNetworkDrive) {
    // Read in place when the session is saved.
    ComPtr<ISyncAttribute> id;
    std::string text;
    if (Failed(source->GetPathID(location.Get(), id.Out())) ||
        Failed(GetStringAttributeText(id.Get(), text)))
      return QV_LARC_ERROR("CopyItem");
    if (Failed(MakeLongPath(text, local)))
      return ReportSyncError(E_FAIL, nullptr, "larc::copyitem::src_conversion");
  } else {
    // Other sources have no local path to read from at the save, so their content is fetched now
    // into the staging folder.
    HRESULT hr = m_Staging.CreateFile(fetched.path);
    if (Failed(hr)) return ReportSyncError(hr, nullptr, "larc::copyfile::tmp");
    hr = source->GetItem(location.Get(), fetched.path.c_str());
    if (Failed(hr)) return hr;
    local = fetched.path;
  }
  // Measured before the old version is kept, so a source file that cannot be found fails the copy
  // while the target entry is still untouched.
  FindData found;
  HRESULT hr = DescribePath(local, found);
  if (Failed(hr)) return ReportSyncError(hr, nullptr, "larc::copyitem::size");
  const uint64_t size = (uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
  // Only an entry that is there has an old version to keep: the first copy
  // into an archive, or of a new file, replaces nothing.
  if (m_spChangePolicy && FindLiveEntry(entry)) {
    // Has to come before AddFile, which gives the entry its new content.
    hr = KeepVersion(this, m_spChangePolicy.Get(), target);
    if (Failed(hr)) return hr;
  }
  if (!m_Entries.AddFile(entry, local, size, static_cast<uint32_t>(attributes), time))
    return ReportSyncError(kInvalidData, nullptr, "larc::copyfile::add");
  // The entry now refers to the fetched file, which stays until CloseArchive removes the staging
  // folder. For a drive source the name is empty and this changes nothing.
  fetched.Keep();
  // Confirms that the table holds the entry, with content, before it is described to the caller.
  const CArchiveItem* staged = m_Entries.Find(entry);
  if (!staged) return ReportSyncError(E_PATH_NOT_FOUND, nullptr, "larc::copyfile::get");
  if (!staged->Content())
    return ReportSyncError(E_PATH_NOT_FOUND, nullptr, "larc::copyfile::update");
  return CreateSyncFileCharacteristicsByArchiveCharacteristics(
      target, std::string(staged->GetName()), size, time, static_cast<uint32_t>(attributes),
      created);
}

// Works on the entry table only; the archive file follows at the save. No version policy runs,
// neither for the source nor for the target.
HRESULT CSyncLocalArchivePhysicalSystem::MoveItem(ISyncPathAttribute* from,
                                                  ISyncPathAttribute* to) {
  std::string source, target;
  if (Failed(CreatePathInArchive(from, source)) || Failed(CreatePathInArchive(to, target)))
    return QV_LARC_ERROR("MoveItem");
  if (!m_Entries.MoveItem(source, target))
    return ReportSyncError(kInvalidData, nullptr, "larc::moveitem");
  return S_OK;
}

// The storage argument is ignored, as a folder is made from its name alone. The new entry is
// looked up again, so the caller gets a description of what the table holds.
HRESULT CSyncLocalArchivePhysicalSystem::CreateCollection(ISyncPhysicalSystem*,
                                                          ISyncPathAttribute* path,
                                                          ISyncItemCharacteristics** created) {
  std::string entry;
  if (Failed(CreatePathInArchive(path, entry))) return QV_LARC_ERROR("CreateCollection");
  if (!m_Entries.CreateFolder(entry))
    return ReportSyncError(kInvalidData, nullptr, "larc::createcollection::add");
  const CArchiveItem* folder = FindLiveEntry(entry);
  if (!folder) return ReportSyncError(E_PATH_NOT_FOUND, nullptr, "larc::createcollection");
  return CharacteristicsOfEntry(path, *folder, created);
}

// Shared by items and folders. The version is kept first, because FindLiveEntry no longer finds
// the entry once it is deleted.
HRESULT CSyncLocalArchivePhysicalSystem::DeleteItemImpl(ISyncPathAttribute* path,
                                                        ISyncVersionPolicy* policy) {
  std::string entry;
  if (Failed(CreatePathInArchive(path, entry))) return QV_LARC_ERROR("DeleteItem");
  if (policy) {
    const HRESULT hr = KeepVersion(this, policy, path);
    if (Failed(hr)) return hr;
  }
  if (!m_Entries.DeleteItem(entry))
    return ReportSyncError(kInvalidData, nullptr, "larc::deleteitem");
  return S_OK;
}

HRESULT CSyncLocalArchivePhysicalSystem::DeleteItem(ISyncPathAttribute* path,
                                                    ISyncVersionPolicy* policy) {
  return DeleteItemImpl(path, policy);
}

// Passes no policy, so a folder is deleted without keeping a version.
HRESULT CSyncLocalArchivePhysicalSystem::DeleteCollection(ISyncPathAttribute* path) {
  return DeleteItemImpl(path, nullptr);
}

// Gets the first child through FindNextItem, so deleted entries are skipped here in the same way.
// An empty folder answers S_OK with a null handle and a null item, and leaves nothing to close.
HRESULT CSyncLocalArchivePhysicalSystem::FindFirstItem(ISyncPathAttribute* folder,
                                                       SyncFindHandle* handle,
                                                       ISyncItemCharacteristics** item) {
  if (!folder || !handle || !item) return QV_LARC_ERROR("FindFirstItem");
  *handle = nullptr;
  *item = nullptr;
  std::string entry;
  if (Failed(CreatePathInArchive(folder, entry))) return QV_LARC_ERROR("FindFirstItem");
  auto listing = std::make_unique<CLocalArchiveFindHandle>();
  listing->folderPath = ComPtr(folder);
  listing->position = m_Entries.GetFirstChild(entry);
  SyncFindHandle opened = listing.get();
  const HRESULT hr = FindNextItem(&opened, item);
  // The listing still belongs to the unique_ptr and is freed by this return. Only a listing with a
  // first item is released to the caller, who ends it with FindCloseItem.
  if (Failed(hr) || !*item) return hr;
  *handle = listing.release();
  return S_OK;
}

// The end of the listing is S_OK with a null item, so callers have to test the item as well as the
// result.
HRESULT CSyncLocalArchivePhysicalSystem::FindNextItem(SyncFindHandle* handle,
                                                      ISyncItemCharacteristics** item) {
  CLocalArchiveFindHandle* listing = handle ? AsFindHandle(*handle) : nullptr;
  if (!listing || !item) return QV_LARC_ERROR("FindNextItem");
  *item = nullptr;
  const CArchiveItem* entry = m_Entries.GetNextChild(listing->position);
  while (entry && entry->IsDeleted()) entry = m_Entries.GetNextChild(listing->position);
  if (!entry) return S_OK;
  ComPtr<ISyncPathAttribute> location;
  if (!AddFileSystemPath(listing->folderPath.Get(), std::string(entry->GetName()).c_str(),
                         location.Out()))
    return QV_LARC_ERROR("FindNextItem");
  return CharacteristicsOfEntry(location.Get(), *entry, item);
}

// A handle with a wrong marker becomes null, and deleting null does nothing; the answer is S_OK
// all the same.
HRESULT CSyncLocalArchivePhysicalSystem::FindCloseItem(SyncFindHandle handle) {
  if (!handle) return QV_LARC_ERROR("FindCloseItem");
  delete AsFindHandle(handle);
  return S_OK;
}

HRESULT CSyncLocalArchivePhysicalSystem::GetItemCharacteristics(ISyncPathAttribute* path,
                                                                ISyncItemCharacteristics** item) {
  std::string entry;
  if (!item || Failed(CreatePathInArchive(path, entry)))
    return QV_LARC_ERROR("GetItemCharacteristics");
  *item = nullptr;
  // The root is described only by OpenSession.
  const CArchiveItem* found = entry.empty() ? nullptr : FindLiveEntry(entry);
  // Reached for an entry that was never there, for one deleted in this session, and for the root.
  if (!found) return E_PATH_NOT_FOUND;
  return CharacteristicsOfEntry(path, *found, item);
}

// Makes an item that is given only its location. The path is not looked up in the archive, so it
// may name an entry that does not exist yet.
HRESULT CSyncLocalArchivePhysicalSystem::CreateSynchronizationItem(
    ISyncPathAttribute* path, ISyncItemCharacteristics** item) {
  if (!path || !item) return QV_LARC_ERROR("CreateSynchronizationItem");
  CSyncFileSystemItemCharacteristics* created = nullptr;
  if (Failed(CSyncFileSystemItemCharacteristics::CreateInstance(&created)))
    return QV_LARC_ERROR("CreateSynchronizationItem");
  created->SetLocation(path);
  *item = created;
  // This reference belongs to the caller, who has to release it.
  created->AddRef();
  return S_OK;
}

HRESULT CSyncLocalArchivePhysicalSystem::CreatePathAttribute(ISyncAttribute* name,
                                                             ISyncPathAttribute* parent,
                                                             ISyncPathAttribute** path) {
  // Without a parent the new path lies directly below the archive's root. Only a path is made; the
  // entry table does not change.
  if (!parent) parent = m_spRoot.Get();
  if (!parent || !path || !CreateChildPathAttribute(parent, name, path))
    return ReportSyncError(E_FAIL, nullptr, "larc::createpathattribute");
  return S_OK;
}

QV_REGISTER_BACKEND(storages::kLocalArchive, CSyncLocalArchivePhysicalSystem);

}  // namespace qv
