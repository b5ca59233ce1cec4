// Keeping the old version of an item before a backend replaces or deletes it:
// not at all, in the user's trash, in a dated folder of the storage's own
// "Versioning" folder, or in a dated folder under a local folder of the
// user's choice; the dated-folder kinds also remove old dated folders.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/CID.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv {

// The settings of a policy, by name key.
inline constexpr CID kTypeVersioningPolicy("Type_VersioningPolicy");
inline constexpr CID kRemoveVersioningPolicy("Remove_VersioningPolicy");
inline constexpr CID kRecycleBinVersioningPolicy("RecycleBin_VersioningPolicy");
inline constexpr CID kSyncFolderVersioningPolicy("SyncFolder_VersioningPolicy");
inline constexpr CID kUserFolderVersioningPolicy("UserFolder_VersioningPolicy");
inline constexpr CID kAttributeVersioningPolicy("Attribute_VersioningPolicy");
inline constexpr CID kAttributeInitialTimePolicy("Attribute_InitialTimePolicy");
inline constexpr CID kTypePrevVersionPolicy("Type_PrevVersionPolicy");
inline constexpr CID kNeverDeletePrevVersionPolicy("NeverDelete_PrevVersionPolicy");
inline constexpr CID kCountSyncPrevVersionPolicy("CountSync_PrevVersionPolicy");
inline constexpr CID kDateSyncPrevVersionPolicy("DateSync_PrevVersionPolicy");
inline constexpr CID kAttributePrevVersioningPolicy("Attribute_PrevVersioningPolicy");

// The body of every backend's CreateVersionPolicy; `system` is the backend.
HRESULT InitializeVersionPolicy(ISyncPhysicalSystem* system, ISyncAttributeMap* settings,
                                ISyncVersionPolicy** policy);

// Runs the policy (none: nothing to keep) before an item is replaced or
// deleted. A version that cannot be kept fails the replacement or deletion:
// the item is never lost for want of its version.
HRESULT KeepVersion(ISyncPhysicalSystem* system, ISyncVersionPolicy* policy,
                    ISyncPathAttribute* item);

// Dated folders: "2024-03-09 14-05", the run's start in local time.
bool FormatDatedFolderName(uint64_t utcFileTime, std::string& name);
// The folder's minute as a UTC file time; false for a name that is no date.
// A folder beside a dated one ("2024-03-09 14-05 (2)") has its minute.
bool ParseDatedFolderName(const std::string& name, uint64_t& utcFileTime);
// The `attempt`th folder of a minute: the dated name, then the folders beside
// it that take a version when an earlier run of the same minute left
// something in its way.
std::string DatedFolderCandidate(const std::string& datedName, int attempt);

// Folder times (whole minutes, UTC) to the texts of that minute's folders,
// oldest first: the folders of one minute are kept or removed together.
using VersionFolderMap = std::map<uint64_t, std::vector<std::string>>;
// The texts of the folders to remove, oldest first.
std::vector<std::string> SelectByCount(uint64_t keep, const VersionFolderMap& folders);
std::vector<std::string> SelectByDate(uint64_t cutOff, const VersionFolderMap& folders);

// Removes old dated folders below one root, once, before the first version.
class CPrevVersionPolicy {
 public:
  using Selector = std::vector<std::string> (*)(uint64_t, const VersionFolderMap&);
  CPrevVersionPolicy(uint64_t parameter, uint64_t runMinute, Selector selector)
      : m_nParameter(parameter), m_nRunMinute(runMinute), m_pSelector(selector) {}
  virtual ~CPrevVersionPolicy() = default;
  // Failures are silent: at worst nothing is removed.
  virtual void RemoveOldVersions(ISyncPhysicalSystem* system) = 0;

 protected:
  void AddFolder(const std::string& name, std::string text, VersionFolderMap& folders) const;
  std::vector<std::string> Select(const VersionFolderMap& folders) const {
    return m_pSelector(m_nParameter, folders);
  }

 private:
  uint64_t m_nParameter;
  uint64_t m_nRunMinute;
  Selector m_pSelector;
};

// None when the settings ask for no clean-up. `root` is a string value with
// a local folder path (local kind) or the storage's versioning folder.
std::unique_ptr<CPrevVersionPolicy> CreatePrevVersionPolicy(bool local, ISyncAttributeMap* settings,
                                                            ISyncAttribute* root);

class CVersionPolicyBase : public ComObject<ISyncVersionPolicy> {
 public:
  virtual HRESULT Initialize(ISyncPhysicalSystem* system, ISyncAttributeMap* settings) = 0;

 protected:
  // The first version of a run removes the old dated folders first.
  void RemoveOldVersionsOnce(ISyncPhysicalSystem* system) {
    if (auto cleanUp = std::move(m_pCleanUp)) cleanUp->RemoveOldVersions(system);
  }
  std::unique_ptr<CPrevVersionPolicy> m_pCleanUp;
};

class CRecycleBinVersionPolicy final : public CVersionPolicyBase {
 public:
  HRESULT Initialize(ISyncPhysicalSystem*, ISyncAttributeMap*) override { return S_OK; }
  HRESULT Version(ISyncPhysicalSystem* system, ISyncPathAttribute* item) override;
};

class CBaseMetadataFolderPolicy : public CVersionPolicyBase {
 public:
  HRESULT Initialize(ISyncPhysicalSystem* system, ISyncAttributeMap* settings) override;

 protected:
  // Where the item goes below the first folder of the run's minute that has
  // room for it; its folder made when the storage keeps folders as items.
  HRESULT PrepareDestination(ISyncPhysicalSystem* system, ISyncStoragePolicy* storage,
                             ISyncPathAttribute* item, const char* place,
                             ComPtr<ISyncPathAttribute>& destination);
  ComPtr<ISyncPathAttribute> m_spVersioning;
  std::string m_StrDatedName;
};

class CMetadataFolderPolicy final : public CBaseMetadataFolderPolicy {
 public:
  HRESULT Version(ISyncPhysicalSystem* system, ISyncPathAttribute* item) override;
};

class CMetadataFolderPolicyViaCopy final : public CBaseMetadataFolderPolicy {
 public:
  HRESULT Version(ISyncPhysicalSystem* system, ISyncPathAttribute* item) override;
};

class CUserLocationPolicy final : public CVersionPolicyBase {
 public:
  HRESULT Initialize(ISyncPhysicalSystem* system, ISyncAttributeMap* settings) override;
  HRESULT Version(ISyncPhysicalSystem* system, ISyncPathAttribute* item) override;

 private:
  // The user's folder around the dated name: "<before><dated name><after>".
  std::string m_StrBefore, m_StrDatedName, m_StrAfter;
  std::string m_StrSeparator;
};

}  // namespace qv
