/*
 * Saves and loads configuration buffers by turning a key into an entry name and using the registry
 * value or file of that name. InitConfigData comes before any read: it opens the registry key or
 * sets the folder, and the registry, file and aggregated stores report a read made without it. The
 * registry stores share one implementation and differ in the location that StoreLocation returns.
 * The aggregated store prefers the file store to the user's registry store and sends its reads and
 * writes to the one it settled on.
 */
#include "settings/stores/ConfigDataMasters.h"

#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "platform/Format.h"
#include "platform/UserFolders.h"
#include "settings/documents/FileReaderWriter.h"

QV_REGISTER_CLASS(CRegistryConfigDataMaster)
QV_REGISTER_CLASS(CDefConfigDataMaster)
QV_REGISTER_CLASS(CAdminConfigDataMaster)
QV_REGISTER_CLASS(CFileConfigDataMaster)
QV_REGISTER_CLASS(CCommonApplicationFileConfigDataMaster)
QV_REGISTER_CLASS(CAggregatedConfigDataMaster)

namespace qv {

// A key that begins with the bytes 01 02 03 04 05 06 07 08 gives a name that begins with
// 0807060504030201. Entries are found by this name alone, so another format would lose sight of
// those already stored.
std::string ConfigValueName(const CID& key) { return Hex64(key.Word(0)) + Hex64(key.Word(1)); }

}  // namespace qv

// ---- CConfigDataMasterBase ----

bool CConfigDataMasterBase::InitConfigData(bool) { return false; }
// The base store refuses each operation without a report; a derived store overrides what it
// supports.
bool CConfigDataMasterBase::WriteConfigBuf(const CID&, const std::vector<uint8_t>*) {
  return false;
}
bool CConfigDataMasterBase::ReadConfigBuf(const CID&, std::vector<uint8_t>&) { return false; }

// ---- Registry stores ----

bool CRegistryConfigDataMaster::InitConfigData(bool writable) {
  const CStdRegKey* current = m_spRegKey.Peek();
  // Access must match exactly: asking for read-only after a write opens the key again, and the
  // next write then opens it once more.
  if (current && current->IsOpen() && current->IsWritable() == writable) return true;
  const CRegistryStoreLocation* location = StoreLocation();
  if (!location) return false;
  m_spRegKey = CTTPtr<CStdRegKey>(CreateObjectByClassKey(CStdRegKey::ClassKey()));
  if (!m_spRegKey.Peek()) {
    QV_GENERAL_ERROR(location->initPlace);
    return false;
  }
  m_spRegKey->SetWritable(writable);
  // If this fails, the key object stays but is not open, so the next InitConfigData tries again
  // and ReadConfigBuf reports an error.
  return m_spRegKey->OpenKeyPath(location->hive, location->path);
}

bool CRegistryConfigDataMaster::WriteConfigBuf(const CID& key, const std::vector<uint8_t>* buffer) {
  if (!InitConfigData(true)) return false;
  const std::string name = qv::ConfigValueName(key);
  // Only a null buffer deletes the value; an empty one is still written.
  return buffer ? m_spRegKey->WriteRegKeyBuf(name, *buffer) : m_spRegKey->DeleteRegKeyValue(name);
}

bool CRegistryConfigDataMaster::ReadConfigBuf(const CID& key, std::vector<uint8_t>& buffer) {
  const CStdRegKey* current = m_spRegKey.Peek();
  if (!current || !current->IsOpen()) {
    QV_GENERAL_ERROR("CRegistryConfigDataMaster::ReadConfigBuf");
    return false;
  }
  return ReadConfigValue(qv::ConfigValueName(key), buffer);
}

// The name is used as given, without ConfigValueName, and a key that is not open gives false with
// no report from here.
bool CRegistryConfigDataMaster::ReadConfigValue(const std::string& name,
                                                std::vector<uint8_t>& buffer) {
  const CStdRegKey* current = m_spRegKey.Peek();
  return current && current->ReadRegKeyBuf(name, buffer);
}

const CRegistryStoreLocation* CDefConfigDataMaster::StoreLocation() const {
  // Static because the caller receives a pointer to it that has to outlive this call.
  static const CRegistryStoreLocation location{
      qv::RegHive::CurrentUser, {"Software", "Quelvar"}, "CDefConfigDataMaster::InitConfigData"};
  return &location;
}

const CRegistryStoreLocation* CAdminConfigDataMaster::StoreLocation() const {
  static const CRegistryStoreLocation location{
      qv::RegHive::LocalMachine, {"Software", "Quelvar"}, "CAdminConfigDataMaster::InitConfigData"};
  return &location;
}

// ---- File stores ----

bool CFileConfigDataMaster::InitConfigData(bool) {
  // This only composes the path; WriteConfigBuf creates the folder.
  m_StrFolder = qv::AllUsersSettingsFolder() + "_QUELVAR";
  return true;
}

bool CFileConfigDataMaster::EntryPath(const CID& key, const char* place, std::string& path) const {
  // An empty folder means InitConfigData has not run. Without this test the path would begin with
  // "/" and point at the root of the file system.
  if (m_StrFolder.empty()) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  path = m_StrFolder + "/" + qv::ConfigValueName(key);
  return true;
}

namespace {

CTTPtr<CFileReaderWriter> NewFileReaderWriter(const char* place) {
  CTTPtr<CFileReaderWriter> readerWriter(CreateObjectByClassKey(CFileReaderWriter::ClassKey()));
  if (!readerWriter.Peek()) QV_GENERAL_ERROR(place);
  return readerWriter;
}

}  // namespace

bool CFileConfigDataMaster::WriteConfigBuf(const CID& key, const std::vector<uint8_t>* buffer) {
  static constexpr const char* kPlace = "CFileConfigDataMaster::WriteConfigBuf";
  std::string path;
  // The null test comes first, so a request to remove is refused before EntryPath can report
  // anything.
  if (!buffer || !EntryPath(key, kPlace, path)) return false;
  // Done at each write, as the folder may not exist yet. A failure is reported under the entry's
  // path, not the folder's.
  if (const qv::HRESULT hr = qv::CreateFolderWithParents(m_StrFolder); qv::Failed(hr)) {
    qv::ReportFileWriteFailure(path, static_cast<uint32_t>(hr));
    return false;
  }
  CTTPtr<CFileReaderWriter> readerWriter = NewFileReaderWriter(kPlace);
  return readerWriter.Peek() && readerWriter->SaveBufToFile(path, *buffer);
}

bool CFileConfigDataMaster::ReadConfigBuf(const CID& key, std::vector<uint8_t>& buffer) {
  static constexpr const char* kPlace = "CFileConfigDataMaster::ReadConfigBuf";
  std::string path;
  if (!EntryPath(key, kPlace, path)) return false;
  CTTPtr<CFileReaderWriter> readerWriter = NewFileReaderWriter(kPlace);
  return readerWriter.Peek() && readerWriter->LoadBufFromFile(path, buffer);
}

// ---- The aggregated store ----

CAggregatedConfigDataMaster* CAggregatedConfigDataMaster::Opened() {
  const CID key = ClassKey();
  auto* store = dynamic_cast<CAggregatedConfigDataMaster*>(GetGlobalObject(key, key).GetPtr());
  if (!store || store->IsDestroyed()) return nullptr;
  // An initialised store is returned as it is; one without a primary is tried again on each call.
  if (!store->PrimaryStore() && !store->InitConfigData(true)) return nullptr;
  return store;
}

bool CAggregatedConfigDataMaster::InitConfigData(bool writable) {
  // The order is the preference. The file store's InitConfigData always answers true, so the
  // registry store becomes primary only when the file store object cannot be created.
  static constexpr CID kMemberClasses[] = {CCommonApplicationFileConfigDataMaster::ClassKey(),
                                           CDefConfigDataMaster::ClassKey()};
  // Old members go first, so a failed call leaves no earlier primary in use.
  m_spPrimary.Release();
  m_lMembers.clear();
  for (const CID& classKey : kMemberClasses) {
    // A member that fails leaves no error behind: the store goes on without it.
    ScopedErrorContext memberContext;
    CTTPtr<CConfigDataMasterBase> store(CreateObjectByClassKey(classKey));
    if (!store.Peek() || !store.Peek()->InitConfigData(writable)) continue;
    m_lMembers.push_back(store);
    if (!m_spPrimary.Peek()) m_spPrimary = store;
  }
  if (m_spPrimary.Peek()) return true;
  QV_GENERAL_ERROR("CAggregatedConfigDataMaster::InitConfigData");
  return false;
}

bool CAggregatedConfigDataMaster::WriteConfigBuf(const CID& key,
                                                 const std::vector<uint8_t>* buffer) {
  // The primary's answer is final, with no second try in another member. Whether a null buffer
  // removes the entry depends on it too: a registry store deletes the value, a file store returns
  // false.
  if (CConfigDataMasterBase* primary = m_spPrimary.Peek())
    return primary->WriteConfigBuf(key, buffer);
  QV_GENERAL_ERROR("CAggregatedConfigDataMaster::WriteConfigBuf");
  return false;
}

bool CAggregatedConfigDataMaster::ReadConfigBuf(const CID& key, std::vector<uint8_t>& buffer) {
  // An entry that exists only in another member is not found.
  if (CConfigDataMasterBase* primary = m_spPrimary.Peek())
    return primary->ReadConfigBuf(key, buffer);
  QV_GENERAL_ERROR("CAggregatedConfigDataMaster::ReadConfigBuf");
  return false;
}
