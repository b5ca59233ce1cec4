/*
 * Keeps the old version of an item before it is replaced or deleted, as the settings choose: in
 * the trash, in a dated folder of the storage's versioning folder, or in a dated folder on the
 * local disk. InitializeVersionPolicy picks and prepares the policy; KeepVersion runs it and turns
 * a failure into an error that names the item. The dated policies take their folder name from the
 * run's start time and add a number when an item's place there is taken. They may also hold a
 * clean-up policy, which removes older dated folders before a version is placed.
 */
#include "storage/local/VersionPolicies.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "attributes/AttributeHelpers.h"
#include "attributes/StorageDescriptors.h"
#include "framework/system/SystemDeletion.h"
#include "framework/system/SystemPaths.h"
#include "framework/system/SystemTempFiles.h"
#include "framework/values/TimeConversions.h"
#include "platform/ErrorCodes.h"
#include "platform/FolderScan.h"
#include "platform/LocalTime.h"
#include "platform/LongPaths.h"
#include "storage/BackendHelpers.h"
#include "storage/StorageKinds.h"
#include "storage/local/FileSystemImpl.h"

namespace qv {
namespace {

// Sixty seconds in the 100-nanosecond units of a FILETIME.
constexpr uint64_t kMinute = 600'000'000;
// How many folders of one minute a version may try.
constexpr int kMaxDatedFolderAttempts = 1000;

CID ReadId(ISyncAttributeMap* settings, const CID& key, HRESULT* lookup = nullptr) {
  ComPtr<ISyncIDAttribute> value;
  const HRESULT hr = GetAttributeFromMap(settings, key, value);
  if (lookup) *lookup = hr;
  CID id = NullCID;
  if (Succeeded(hr) && value) value->Get(&id);
  return id;
}

// Zero stands for a missing entry too, so the callers take it as not set.
uint64_t ReadNumber(ISyncAttributeMap* settings, const CID& key) {
  ComPtr<ISyncNumberAttribute> value;
  uint64_t number = 0;
  if (Succeeded(GetAttributeFromMap(settings, key, value)) && value) value->Get(&number);
  return number;
}

template <class Policy>
HRESULT MakePolicy(ISyncPhysicalSystem* system, ISyncAttributeMap* settings,
                   ISyncVersionPolicy** policy) {
  // The policy is handed out with its reference before it is initialised, so after a failed
  // Initialize the caller still holds an object to release.
  Policy* created = NewComObject<Policy>();
  if (!created) return E_OUTOFMEMORY;
  created->AddRef();
  *policy = created;
  return created->Initialize(system, settings);
}

// Lstat does not follow links, so a link whose target is gone still counts as taken.
bool PathExists(const std::string& path) {
  struct stat info {};
  return longpath::Lstat(path, info) == 0;
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return longpath::Lstat(path, info) == 0 && S_ISREG(info.st_mode);
}

// True for a link even when it leads to a folder; false when nothing is there.
bool IsNonFolder(const std::string& path) {
  struct stat info {};
  return longpath::Lstat(path, info) == 0 && !S_ISDIR(info.st_mode);
}

// A version never goes over another: the folder has room for `relative` when
// nothing is at its place and no file stands where one of its folders goes.
bool LocalFolderHasRoomFor(const std::string& folder, const std::string& relative, char separator) {
  // The folder must end with a separator: names are simply appended to it, and the substr drops it
  // to test the folder itself.
  if (PathExists(folder + relative) || IsNonFolder(folder.substr(0, folder.size() - 1)))
    return false;
  // For "a/b/c.txt" this tests "a" and "a/b"; one that does not exist is no obstacle.
  for (size_t at = relative.find(separator); at != std::string::npos;
       at = relative.find(separator, at + 1))
    if (IsNonFolder(folder + relative.substr(0, at))) return false;
  return true;
}

// Whether the storage holds an item at the path, and whether it is a folder.
bool LookUp(ISyncPhysicalSystem* system, ISyncPathAttribute* path, bool& folder) {
  // A failed lookup reads as nothing there, and `folder` is then left as it was.
  ComPtr<ISyncItemCharacteristics> found;
  if (Failed(system->GetItemCharacteristics(path, found.Out())) || !found) return false;
  int32_t collection = 0;
  folder = Succeeded(found->IsCollection(&collection)) && collection;
  return true;
}

// How many names the path has below its root.
int LevelsBelowRoot(ISyncPathAttribute* path) {
  // "a/b/c.txt" gives 3 and the root itself 0; a parent that cannot be read ends the count early.
  int levels = 0;
  ComPtr<ISyncPathAttribute> current(path);
  while (current && !QueryAs<ISyncRootPathAttribute>(current.Get())) {
    ComPtr<ISyncPathAttribute> parent;
    if (Failed(current->GetParentPath(parent.Out()))) break;
    current = parent;
    ++levels;
  }
  return levels;
}

// The storage's form of LocalFolderHasRoomFor: `levels` folders above the
// destination, its dated folder the last, must be folders where they exist.
bool StorageHasRoomFor(ISyncPhysicalSystem* system, ISyncPathAttribute* destination, int levels) {
  bool folder = false;
  if (LookUp(system, destination, folder)) return false;
  ComPtr<ISyncPathAttribute> current(destination);
  // With 3 levels, the destination "D/a/b/c.txt" has "D/a/b", "D/a" and "D" looked up, so the
  // versioning folder above "D" is not tested.
  for (int level = 0; level < levels; ++level) {
    ComPtr<ISyncPathAttribute> parent;
    if (Failed(current->GetParentPath(parent.Out())) || !parent) break;
    if (LookUp(system, parent.Get(), folder) && !folder) return false;
    current = parent;
  }
  return true;
}

class CLocalPrevVersionPolicy final : public CPrevVersionPolicy {
 public:
  CLocalPrevVersionPolicy(std::string root, uint64_t parameter, uint64_t minute, Selector selector)
      : CPrevVersionPolicy(parameter, minute, selector), m_StrRoot(std::move(root)) {}

  void RemoveOldVersions(ISyncPhysicalSystem*) override;

 private:
  std::string m_StrRoot;
};

class CStoragePrevVersionPolicy final : public CPrevVersionPolicy {
 public:
  CStoragePrevVersionPolicy(ISyncPathAttribute* root, uint64_t parameter, uint64_t minute,
                            Selector selector)
      : CPrevVersionPolicy(parameter, minute, selector), m_spRoot(root) {}

  void RemoveOldVersions(ISyncPhysicalSystem* system) override;

 private:
  ComPtr<ISyncPathAttribute> m_spRoot;
};

}  // namespace

// Names a run's folder by local time to the minute, with leading zeros. Seconds are dropped, so
// runs started within one minute get the same name.
bool FormatDatedFolderName(uint64_t utcFileTime, std::string& name) {
  CalendarTime local;
  std::string text;
  if (!FileTimeToLocalText(utcFileTime, local, text)) return false;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d-%02d", local.year, local.month,
                local.day, local.hour, local.minute);
  name = buffer;
  return true;
}

std::string DatedFolderCandidate(const std::string& datedName, int attempt) {
  return attempt <= 1 ? datedName : datedName + " (" + std::to_string(attempt) + ")";
}

// Reads back what FormatDatedFolderName wrote. Scanning stops after the minute, so the " (2)" of a
// further candidate is ignored and that folder gets the same time as the plain one.
bool ParseDatedFolderName(const std::string& name, uint64_t& utcFileTime) {
  CalendarTime local;
  if (std::sscanf(name.c_str(), "%4d-%2d-%2d %2d-%2d", &local.year, &local.month, &local.day,
                  &local.hour, &local.minute) != 5)
    return false;
  return LocalCalendarToFileTime(local, utcFileTime);
}

// Chooses the oldest minutes to delete; folders of one minute count as one version. AddFolder
// keeps the current run's minute out of the map, hence the n - 1: with keep 3 and five minutes in
// the map, 5 - 2 = 3 go and two stay beside the run's own. With one minute in the map the result
// is -1 and nothing is selected.
std::vector<std::string> SelectByCount(uint64_t keep, const VersionFolderMap& folders) {
  const int64_t count = static_cast<int64_t>(folders.size());
  const int32_t n = static_cast<int32_t>(keep);
  const int64_t remove = n == 0 ? count : count - (n - 1);
  std::vector<std::string> selected;
  int64_t minutes = 0;
  for (auto it = folders.begin(); it != folders.end() && minutes < remove; ++it, ++minutes)
    selected.insert(selected.end(), it->second.begin(), it->second.end());
  return selected;
}

// Stops at the first minute that is not before the cut-off, which relies on the map's ascending
// order. A folder exactly at the cut-off stays.
std::vector<std::string> SelectByDate(uint64_t cutOff, const VersionFolderMap& folders) {
  std::vector<std::string> selected;
  for (auto it = folders.begin(); it != folders.end() && it->first < cutOff; ++it)
    selected.insert(selected.end(), it->second.begin(), it->second.end());
  return selected;
}

// Enters a folder under its minute for the clean-up. A name that does not parse is passed over and
// so cannot be selected for deletion; the same goes for the current run's minute, whose versions
// are just being made.
void CPrevVersionPolicy::AddFolder(const std::string& name, std::string text,
                                   VersionFolderMap& folders) const {
  uint64_t time = 0;
  if (ParseDatedFolderName(name, time) && time != m_nRunMinute)
    folders[time].push_back(std::move(text));
}

void CLocalPrevVersionPolicy::RemoveOldVersions(ISyncPhysicalSystem*) {
  std::string root = m_StrRoot;
  if (root.empty() || root.back() != '/') root += '/';
  VersionFolderMap folders;
  FolderScan scan;
  if (Failed(scan.Open(root))) return;
  FindData found;
  while (scan.Next(found) == S_OK)
    if (found.dwFileAttributes & kFileAttributeDirectory)
      AddFolder(found.cFileName, root + found.cFileName, folders);
  for (const auto& folder : Select(folders)) DeleteFolderTree(folder);
}

// The listing is read to its end and closed before anything is deleted, so no folder disappears
// under an open listing. The map holds names, not paths, so each selected name is made into a path
// again below the root.
void CStoragePrevVersionPolicy::RemoveOldVersions(ISyncPhysicalSystem* system) {
  if (!system || !m_spRoot) return;
  VersionFolderMap folders;
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  if (Failed(system->FindFirstItem(m_spRoot.Get(), &handle, item.Out())) || !item) return;
  bool complete = true;
  while (item) {
    int32_t collection = 0;
    ComPtr<ISyncPathAttribute> location;
    ComPtr<ISyncAttribute> name;
    std::string text;
    if (Succeeded(item->IsCollection(&collection)) && collection &&
        Succeeded(item->GetLocation(location.Out())) && location &&
        Succeeded(location->GetHumanReadableName(name.Out())) &&
        Succeeded(GetStringAttributeText(name.Get(), text)))
      AddFolder(text, text, folders);
    item.Reset();
    if (Failed(system->FindNextItem(&handle, item.Out()))) {
      complete = false;
      break;
    }
  }
  system->FindCloseItem(handle);
  // The number to remove is worked out from the whole set of folders, so a listing that broke off
  // deletes nothing.
  if (!complete) return;
  for (const auto& folder : Select(folders)) {
    ComPtr<ISyncAttribute> name;
    ComPtr<ISyncPathAttribute> path;
    if (Succeeded(MakeStringAttribute(NullCID, folder.c_str(), name)) &&
        Succeeded(system->CreatePathAttribute(name.Get(), m_spRoot.Get(), path.Out())))
      system->DeleteCollection(path.Get());
  }
}

// Picks the rule for removing old dated folders and its parameter. Null means no clean-up, and the
// policies store it as it is. `local` decides how the root is read: as the text of a folder on
// disk, or as a path attribute of the storage.
std::unique_ptr<CPrevVersionPolicy> CreatePrevVersionPolicy(bool local, ISyncAttributeMap* settings,
                                                            ISyncAttribute* root) {
  const CID kind = ReadId(settings, kTypePrevVersionPolicy);
  if (kind == NullCID) {
    ReportSyncError(E_FAIL, nullptr, "prev_version_policy::get");
    return nullptr;
  }
  if (kind == kNeverDeletePrevVersionPolicy) return nullptr;
  const uint64_t start = ReadNumber(settings, kAttributeInitialTimePolicy);
  const uint64_t n = ReadNumber(settings, kAttributePrevVersioningPolicy);
  if (!start || !n) return nullptr;
  CPrevVersionPolicy::Selector selector = nullptr;
  uint64_t parameter = 0;
  if (kind == kCountSyncPrevVersionPolicy) {
    selector = SelectByCount;
    parameter = n;
  } else if (kind == kDateSyncPrevVersionPolicy) {
    selector = SelectByDate;
    // The cut-off lies n days before the start. A day is 864'000'000'000 units, so n = 30 takes
    // off 25'920'000'000'000; the product is formed in 64 bits because a single day already
    // exceeds 32.
    parameter = start - static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(n)) *
                                              864'000'000'000);
  } else {
    return nullptr;
  }
  // Rounded down to the whole minute, for example 3'000'000'123 to 3'000'000'000. Folder names
  // carry no seconds, so AddFolder could not recognise the run's own folder by the exact start
  // time.
  const uint64_t minute = start / kMinute * kMinute;
  if (local) {
    std::string text;
    if (Failed(GetStringAttributeText(root, text))) return nullptr;
    return std::make_unique<CLocalPrevVersionPolicy>(std::move(text), parameter, minute, selector);
  }
  const ComPtr<ISyncPathAttribute> path = QueryAs<ISyncPathAttribute>(root);
  if (!path) return nullptr;
  return std::make_unique<CStoragePrevVersionPolicy>(path.Get(), parameter, minute, selector);
}

// Replaces the policy in `*policy`, which must be null or valid on entry because it is released
// first. S_OK with a null result means that no versions are kept; KeepVersion accepts that null.
HRESULT InitializeVersionPolicy(ISyncPhysicalSystem* system, ISyncAttributeMap* settings,
                                ISyncVersionPolicy** policy) {
  if (!policy) return QV_STORAGE_GENERAL_ERROR("InitializeVersionPolicy");
  if (*policy) (*policy)->Release();
  *policy = nullptr;
  HRESULT lookup = S_OK;
  const CID kind = ReadId(settings, kTypeVersioningPolicy, &lookup);
  if (Failed(lookup)) return QV_STORAGE_GENERAL_ERROR("InitializeVersionPolicy");
  if (kind == NullCID) return ReportSyncError(E_FAIL, nullptr, "version_policy::get");
  int32_t type = 0;
  if (!system || Failed(system->GetExplicitType(&type))) return E_NOINTERFACE;
  if (kind == kRemoveVersioningPolicy) return S_OK;
  if (kind == kRecycleBinVersioningPolicy) {
    if (!IsDriveType(type)) return E_NOINTERFACE;
    return MakePolicy<CRecycleBinVersionPolicy>(system, settings, policy);
  }
  if (kind == kSyncFolderVersioningPolicy) {
    const ComPtr<ISyncStoragePolicy> storage = QueryAs<ISyncStoragePolicy>(system);
    if (!storage) return E_NOINTERFACE;
    if (storage->MovementItemPolicy())
      return MakePolicy<CMetadataFolderPolicy>(system, settings, policy);
    return MakePolicy<CMetadataFolderPolicyViaCopy>(system, settings, policy);
  }
  if (kind == kUserFolderVersioningPolicy)
    return MakePolicy<CUserLocationPolicy>(system, settings, policy);
  return E_NOTIMPL;
}

// Runs the policy for one item. On failure the policy's own code survives only as text: it goes
// into a new error together with the item's path, and the result of that report is returned.
HRESULT KeepVersion(ISyncPhysicalSystem* system, ISyncVersionPolicy* policy,
                    ISyncPathAttribute* item) {
  if (!policy) return S_OK;
  const HRESULT hr = policy->Version(system, item);
  if (Succeeded(hr)) return hr;
  std::string path;
  GetHumanReadablePathText(system, item, path);
  const std::string what = path + " (" + SystemErrorText(static_cast<uint32_t>(hr)) + ")";
  return ReportSyncSystemError(kDescriptionAsParameter, what.c_str(), "version_policy::keep",
                               CID("msg_err_version_not_kept"));
}

HRESULT CRecycleBinVersionPolicy::Version(ISyncPhysicalSystem* system, ISyncPathAttribute* item) {
  constexpr const char* kPlace = "CRecycleBinVersionPolicy::Version";
  if (!system || !item) return QV_STORAGE_GENERAL_ERROR(kPlace);
  ComPtr<ISyncAttribute> value;
  std::string path;
  if (Failed(system->GetHumanReadablePath(item, value.Out())) ||
      Failed(GetStringAttributeText(value.Get(), path)))
    return QV_STORAGE_GENERAL_ERROR(kPlace);
  // Nothing at the path means there is no version to keep, so this is a success.
  if (!PathExists(path)) return S_OK;
  // The trash takes paths of any length; an item it refuses stays in place.
  const HRESULT hr = ShellFileOperation(path);
  return Failed(hr) ? ReportSyncError(hr, path.c_str(), "version_policy::recycle_bin") : S_OK;
}

// Fixes the dated name from the run's start, so the items versioned through this policy share it.
// The start time and the versioning folder are required; a null clean-up is accepted.
HRESULT CBaseMetadataFolderPolicy::Initialize(ISyncPhysicalSystem* system,
                                              ISyncAttributeMap* settings) {
  constexpr const char* kPlace = "CBaseMetadataFolderPolicy::Initialize";
  const uint64_t start = ReadNumber(settings, kAttributeInitialTimePolicy);
  if (!start || !system ||
      Failed(system->GetSpecialPath(kSpecialPathVersioning, m_spVersioning.Out())) ||
      !m_spVersioning || !FormatDatedFolderName(start, m_StrDatedName))
    return QV_STORAGE_GENERAL_ERROR(kPlace);
  m_pCleanUp = CreatePrevVersionPolicy(false, settings, m_spVersioning.Get());
  return S_OK;
}

// Finds a free place for the item's path below a dated folder. A second version of "a/b.txt" under
// the dated name "D" goes to "D (2)/a/b.txt", while an item whose place is free still gets "D".
// After 1000 taken candidates it gives up with EEXIST.
HRESULT CBaseMetadataFolderPolicy::PrepareDestination(ISyncPhysicalSystem* system,
                                                      ISyncStoragePolicy* storage,
                                                      ISyncPathAttribute* item, const char* place,
                                                      ComPtr<ISyncPathAttribute>& destination) {
  const int levels = LevelsBelowRoot(item);
  for (int attempt = 1;; ++attempt) {
    if (attempt > kMaxDatedFolderAttempts)
      return ReportSyncError(HResultFromErrno(EEXIST), m_StrDatedName.c_str(), place);
    ComPtr<ISyncAttribute> name;
    ComPtr<ISyncPathAttribute> folder;
    destination.Reset();
    if (Failed(MakeStringAttribute(NullCID, DatedFolderCandidate(m_StrDatedName, attempt).c_str(),
                                   name)) ||
        Failed(system->CreatePathAttribute(name.Get(), m_spVersioning.Get(), folder.Out())) ||
        Failed(CreateStubPathLeg(system, folder.Get(), item, destination.Out())) || !destination)
      return QV_STORAGE_GENERAL_ERROR(place);
    if (StorageHasRoomFor(system, destination.Get(), levels)) break;
  }
  // Folders are created once a free place is known, so refused candidates leave none behind.
  if (storage->ExistenceCollectionPolicy()) {
    ComPtr<ISyncPathAttribute> parent;
    ComPtr<ISyncItemCharacteristics> created;
    if (Failed(destination->GetParentPath(parent.Out())) || !parent)
      return QV_STORAGE_GENERAL_ERROR(place);
    if (const HRESULT hr = system->CreateCollection(nullptr, parent.Get(), created.Out());
        Failed(hr))
      return hr;
  }
  return S_OK;
}

HRESULT CMetadataFolderPolicy::Version(ISyncPhysicalSystem* system, ISyncPathAttribute* item) {
  const ComPtr<ISyncStoragePolicy> storage = QueryAs<ISyncStoragePolicy>(system);
  if (!storage) return E_NOINTERFACE;
  RemoveOldVersionsOnce(system);
  ComPtr<ISyncPathAttribute> destination;
  const HRESULT hr = PrepareDestination(system, storage.Get(), item,
                                        "CMetadataFolderPolicy::Version", destination);
  if (Failed(hr)) return hr;
  // A file of a local drive is kept by a second link, so it stays in its place
  // until the new content is renamed over it or it is deleted: a run killed in
  // between leaves the old file, never a gap the next run takes for a deletion.
  std::string from, to;
  // IsFile does not follow links, so symbolic links, folders and the items of other storages are
  // moved below instead.
  if (IsLocalDrive(system) && GetHumanReadablePathText(system, item, from) &&
      GetHumanReadablePathText(system, destination.Get(), to) && IsFile(from)) {
    if (longpath::Link(from, to) == 0) return S_OK;
    // Taken since it was found free: the other version stays whole.
    if (errno == EEXIST)
      return ReportSyncError(HResultFromErrno(errno), to.c_str(), "version_policy::link");
  }
  // Also taken when linking failed for another reason than a taken name, for example on a file
  // system without hard links.
  return system->MoveItem(item, destination.Get());
}

// Reads the item into a local temporary file and writes that to the versioning folder, leaving the
// item in its place. The read comes before the clean-up, so an item that cannot be read costs no
// old version.
HRESULT CMetadataFolderPolicyViaCopy::Version(ISyncPhysicalSystem* system,
                                              ISyncPathAttribute* item) {
  constexpr const char* kPlace = "CMetadataFolderPolicyViaCopy::Version";
  const ComPtr<ISyncStoragePolicy> storage = QueryAs<ISyncStoragePolicy>(system);
  if (!storage) return E_NOINTERFACE;
  if (!storage->AcceptanceChangesPolicy()) return E_NOTIMPL;
  CTempFile temp;
  if (Failed(CreateTempFileName(temp.m_strName, "tmp"))) return QV_STORAGE_GENERAL_ERROR(kPlace);
  HRESULT hr = system->GetItem(item, temp.m_strName.c_str());
  if (Failed(hr)) return hr;
  RemoveOldVersionsOnce(system);
  ComPtr<ISyncPathAttribute> destination;
  hr = PrepareDestination(system, storage.Get(), item, kPlace, destination);
  if (Failed(hr)) return hr;
  return system->PutItem(temp.m_strName.c_str(), destination.Get());
}

HRESULT CUserLocationPolicy::Initialize(ISyncPhysicalSystem* system, ISyncAttributeMap* settings) {
  constexpr const char* kPlace = "CUserLocationPolicy::Initialize";
  ComPtr<ISyncStringAttribute> templateValue;
  std::string pattern, name;
  if (Failed(GetAttributeFromMap(settings, kAttributeVersioningPolicy, templateValue)) ||
      !templateValue || Failed(GetStringAttributeText(templateValue.Get(), pattern)))
    return QV_STORAGE_GENERAL_ERROR(kPlace);
  const uint64_t start = ReadNumber(settings, kAttributeInitialTimePolicy);
  if (!start || !FormatDatedFolderName(start, name)) return QV_STORAGE_GENERAL_ERROR(kPlace);
  ComPtr<ISyncPathAttribute> root;
  const char* separator = nullptr;
  if (!system || Failed(system->GetSpecialPath(kSpecialPathRoot, root.Out())) || !root ||
      Failed(root->GetPathSeparator(&separator)) || !separator)
    return QV_STORAGE_GENERAL_ERROR(kPlace);
  m_StrSeparator = separator;
  // The pattern is split at its first "%s", where the dated name goes: "/data/old/%s/docs" with
  // the separator "/" gives "/data/old/" and "/docs/". The added separator is the one
  // LocalFolderHasRoomFor expects at the folder's end.
  const size_t marker = pattern.find("%s");
  if (marker == std::string::npos || m_StrSeparator.empty())
    return QV_STORAGE_GENERAL_ERROR(kPlace);
  m_StrBefore = pattern.substr(0, marker);
  m_StrDatedName = name;
  m_StrAfter = pattern.substr(marker + 2) + m_StrSeparator;
  ComPtr<ISyncAttribute> cleanUpRoot;
  if (Failed(MakeStringAttribute(NullCID, pattern.substr(0, marker).c_str(), cleanUpRoot)))
    return QV_STORAGE_GENERAL_ERROR(kPlace);
  // The dated folders lie on the local disk whatever the storage is, hence true.
  m_pCleanUp = CreatePrevVersionPolicy(true, settings, cleanUpRoot.Get());
  return S_OK;
}

// Copies the item out of the storage with GetItem, so it stays in its place. Candidates are tried
// as in PrepareDestination, but against the local disk.
HRESULT CUserLocationPolicy::Version(ISyncPhysicalSystem* system, ISyncPathAttribute* item) {
  constexpr const char* kPlace = "CUserLocationPolicy::Version";
  RemoveOldVersionsOnce(system);
  ComPtr<ISyncAttribute> value;
  std::string relative;
  if (!item || Failed(item->GetHumanReadableNameFromRoot(value.Out())) ||
      Failed(GetStringAttributeText(value.Get(), relative)) || relative.empty())
    return QV_STORAGE_GENERAL_ERROR(kPlace);
  std::string folder;
  for (int attempt = 1;; ++attempt) {
    if (attempt > kMaxDatedFolderAttempts)
      return ReportSyncError(HResultFromErrno(EEXIST), m_StrDatedName.c_str(), kPlace);
    folder = m_StrBefore + DatedFolderCandidate(m_StrDatedName, attempt) + m_StrAfter;
    if (LocalFolderHasRoomFor(folder, relative, m_StrSeparator.front())) break;
  }
  const std::string destination = folder + relative;
  const size_t last = destination.rfind(m_StrSeparator.front());
  // For "/data/old/D/docs/a/b.txt" this makes "/data/old/D/docs/a". A separator at position 0
  // would leave an empty folder name, so nothing is made then.
  if (last != std::string::npos && last != 0)
    if (const HRESULT hr = CreateFolderWithParents(destination.substr(0, last)); Failed(hr))
      return ReportSyncError(hr, nullptr, kPlace);
  return system->GetItem(item, destination.c_str());
}

}  // namespace qv
