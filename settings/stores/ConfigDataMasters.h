// Configuration stores: byte buffers kept under 16-byte keys outside the
// profile, in a registry key (one value per key) or in a folder (one file per
// key), and the aggregated store the application reads and writes them through.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"
#include "platform/Registry.h"
#include "settings/stores/StdRegKey.h"

inline constexpr CID CONFIG_KEY_LAST_UPDATE("CONFIG_KEY_LAST_UPDATE");
inline constexpr CID CONFIG_KEY_DEF_PROFILE("CONFIG_KEY_DEF_PROFILE");

namespace qv {

// The name of a key's entry in every store: the key's two 8-byte halves as
// little-endian numbers, 16 upper-case hexadecimal digits each.
std::string ConfigValueName(const CID& key);

}  // namespace qv

class CConfigDataMasterBase : public CStdFunc {
  QV_DECLARE_CLASS(CConfigDataMasterBase, CStdFunc)
 public:
  virtual bool InitConfigData(bool writable);
  // No buffer (null) removes the key's value where the store can.
  virtual bool WriteConfigBuf(const CID& key, const std::vector<uint8_t>* buffer);
  virtual bool ReadConfigBuf(const CID& key, std::vector<uint8_t>& buffer);
};

struct CRegistryStoreLocation {
  qv::RegHive hive;
  std::array<std::string_view, 2> path;
  const char* initPlace;  // the operation named when the store cannot make its key object
};

class CRegistryConfigDataMaster : public CConfigDataMasterBase {
  QV_DECLARE_CLASS(CRegistryConfigDataMaster, CConfigDataMasterBase)
 public:
  // Keeps the open key when it was opened with the same flag; otherwise opens
  // the store's key afresh. A read-only opening creates nothing.
  bool InitConfigData(bool writable) override;
  // Opens the key writable first.
  bool WriteConfigBuf(const CID& key, const std::vector<uint8_t>* buffer) override;
  // With the access of the last InitConfigData.
  bool ReadConfigBuf(const CID& key, std::vector<uint8_t>& buffer) override;
  // A value by its own registry name.
  bool ReadConfigValue(const std::string& name, std::vector<uint8_t>& buffer);
  const CStdRegKey* Key() const { return m_spRegKey.Peek(); }

 protected:
  // Null: a plain registry store has no key of its own and cannot be initialised.
  virtual const CRegistryStoreLocation* StoreLocation() const { return nullptr; }

 private:
  CTTPtr<CStdRegKey> m_spRegKey;
};

// HKEY_CURRENT_USER\Software\Quelvar.
class CDefConfigDataMaster : public CRegistryConfigDataMaster {
  QV_DECLARE_CLASS(CDefConfigDataMaster, CRegistryConfigDataMaster)

 protected:
  const CRegistryStoreLocation* StoreLocation() const override;
};

// HKEY_LOCAL_MACHINE\Software\Quelvar: the administrator's policy.
class CAdminConfigDataMaster : public CRegistryConfigDataMaster {
  QV_DECLARE_CLASS(CAdminConfigDataMaster, CRegistryConfigDataMaster)

 protected:
  const CRegistryStoreLocation* StoreLocation() const override;
};

// The folder "_QUELVAR" of the all-users settings folder, one file per key.
class CFileConfigDataMaster : public CConfigDataMasterBase {
  QV_DECLARE_CLASS(CFileConfigDataMaster, CConfigDataMasterBase)
 public:
  // Sets the folder; true whatever the flag.
  bool InitConfigData(bool writable) override;
  // No buffer is false: a file store removes nothing.
  bool WriteConfigBuf(const CID& key, const std::vector<uint8_t>* buffer) override;
  // A missing file is false with nothing reported.
  bool ReadConfigBuf(const CID& key, std::vector<uint8_t>& buffer) override;
  const std::string& Folder() const { return m_StrFolder; }

 private:
  bool EntryPath(const CID& key, const char* place, std::string& path) const;

  std::string m_StrFolder;  // empty until initialised
};

class CCommonApplicationFileConfigDataMaster : public CFileConfigDataMaster {
  QV_DECLARE_CLASS(CCommonApplicationFileConfigDataMaster, CFileConfigDataMaster)
};

// The application-wide store (global object "C_CAggregatedConfigDataMaster"):
// its members are the all-users file store and the user's registry store, and
// every read and write goes to the first of them that could be initialised.
class CAggregatedConfigDataMaster : public CConfigDataMasterBase {
  QV_DECLARE_CLASS(CAggregatedConfigDataMaster, CConfigDataMasterBase)
 public:
  // The global store, its member stores opened on first use (writable); null
  // when there is none or none of them opens.
  static CAggregatedConfigDataMaster* Opened();

  bool InitConfigData(bool writable) override;
  bool WriteConfigBuf(const CID& key, const std::vector<uint8_t>* buffer) override;
  bool ReadConfigBuf(const CID& key, std::vector<uint8_t>& buffer) override;

  CConfigDataMasterBase* PrimaryStore() const { return m_spPrimary.Peek(); }
  const std::vector<CSPtr>& Members() const { return m_lMembers; }

 private:
  CTTPtr<CConfigDataMasterBase> m_spPrimary;
  std::vector<CSPtr> m_lMembers;
};
