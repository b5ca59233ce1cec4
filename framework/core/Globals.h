// CThreadGlobals: the one process-wide record of the application: its names
// and folders, the brand and edition numbers, the current error context and
// the two start-up contexts, the object-ID registry and the global object map
// through which every subsystem reaches its application-wide objects by class
// key. It belongs to the user-interface thread and is not locked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/core/CachedCast.h"
#include "framework/core/DaValue.h"
#include "platform/ErrorCodes.h"
#include "platform/InstalledNames.h"

using ObjectId = std::array<uint8_t, 16>;

inline constexpr char kApplicationName[] = "Quelvar";
using qv::kExtensionFileName;
using qv::kLauncherFileName;

class CThreadGlobals {
 public:
  static constexpr size_t kMemoryReserveSize = 102400;

  static CThreadGlobals& Instance();

  // Names, folders (from the path of the program file, the launcher), the
  // start-up contexts and the first application-wide objects; 0 or a failure.
  qv::HRESULT Initialize();
  qv::HRESULT Initialize(std::string_view programPath);
  // The folders below the base folder and the settings folders; 0 or E_FAIL.
  qv::HRESULT InitPaths(std::string_view programPath);
  // The outermost error context and, current above it, the start-up context
  // whose errors are shown; nothing when they exist already.
  void CreateStartupContexts();

  // The stored value, the dropped marker included; otherwise a new object of
  // the class key (the null class key only looks). Nothing while the map is
  // being cleared.
  DaValue GetGlobalObject(const CID& objectKey, const CID& classKey);
  DaValue LookupGlobalObject(const CID& key) const;
  // A null reference removes the entry.
  void SetGlobalObject(const CID& key, const DaValue& value);
  void CreateGlobalObject(const CID& classKey);
  // An entry present is replaced by the null key: the object is released and
  // never created again.
  void DropGlobalObject(const CID& key);
  // The exit teardown: every entry released, the start-up contexts and the ID
  // registry dropped. Harmless a second time.
  void ReleaseGlobalObjects();
  // While any teardown is under way nothing is looked up or created.
  void EnterTeardown() { ++m_nTeardownDepth; }
  void LeaveTeardown();

  // The object's 16-byte ID, made on first request; the null key for a null
  // object or while an error is pending.
  ObjectId FuncToID(CFunc* object);
  CWPtr IDToFunc(const ObjectId& id) const;
  void UnregisterObject(CFunc* object);
  size_t RegisteredObjectCount() const { return m_ObjectToId.size(); }

  // The installation folder, above the launcher's bin/ folder: Languages/ and
  // skins/ hang below it.
  const std::string& BaseFolder() const { return m_StrBaseFolder; }
  // The help file lies in the application folder and moves with it.
  void SetBaseFolder(std::string folder);
  const std::string& BinFolder() const { return m_StrBinFolder; }
  const std::string& LauncherFolder() const { return m_StrLauncherFolder; }
  const std::string& ProductTitle() const { return m_StrProductTitle; }
  const std::string& ApplicationName() const { return m_StrAppName; }
  const std::string& LauncherFile() const { return m_StrLauncherFile; }
  const std::string& ExtensionFile() const { return m_StrExtensionFile; }
  const std::string& UserSettingsFolder() const { return m_StrUserSettingsFolder; }
  const std::string& CommonSettingsFolder() const { return m_StrCommonSettingsFolder; }
  const std::string& HelpFilePath() const { return m_StrHelpFile; }
  int64_t EditionNumber() const { return m_nEditionNumber; }
  bool IsBrandKnown() const { return m_bBrandKnown != 0; }
  const std::array<int64_t, 2>& EditionNumbers() const { return m_nEditionNumbers; }

  // Frees the block kept for running out of memory; false when it is gone.
  bool FreeMemoryReserve();

  // The product site and the update service.
  const std::string& GetSiteName() const { return m_StrSiteWord; }
  // The environment variable QUELVAR_SITE (scheme and host) replaces the
  // build's address, so tests can point the application at a site of their own.
  std::string GetHomeURL() const;
  // The home address, followed by "/<culture>" for a language other than English.
  std::string GetSupportBaseURL() const;
  std::string MakeSiteURL(std::string_view pagePath, bool home) const;
  // The environment variable QUELVAR_UPDATE_SITE (a base address ending with
  // "/") replaces the build's update service in the same way.
  std::string GetUpdateCheckURL(bool automatic) const;
  // Empty while an error is pending.
  std::string BuildUpdateCheckURL(std::string_view page) const;
  // The page of the home address with the same query: where error reports
  // go. Empty while an error is pending.
  std::string BuildSitePageURL(std::string_view page) const;

  CWPtr& CurrentErrorContext() { return m_wpCurrentCtx; }

 private:
  CThreadGlobals();
  ~CThreadGlobals();

  struct ObjectIdHash {
    size_t operator()(const ObjectId& id) const;
  };
  struct Registration {
    CWPtr object;
    ObjectId id;
  };

  std::string m_StrBaseFolder;
  std::string m_StrBinFolder;
  std::string m_StrLauncherFolder;
  std::string m_StrProductTitle;
  std::string m_StrSiteWord;
  std::string m_StrAppName = kApplicationName;
  std::string m_StrLauncherFile;
  std::string m_StrExtensionFile;
  CWPtr m_wpCurrentCtx;
  CSPtr m_spBaseCtx;
  CSPtr m_spReportCtx;
  int32_t m_nTeardownDepth = 0;
  std::unordered_map<const CFunc*, Registration> m_ObjectToId;
  std::unordered_map<ObjectId, CWPtr, ObjectIdHash> m_IdToObject;
  std::unordered_map<CID, DaValue, CIDHash> m_GlobalObjects;
  std::string m_StrUserSettingsFolder;
  std::string m_StrCommonSettingsFolder;
  int64_t m_nEditionNumber = 0;
  int32_t m_bBrandKnown = 0;
  std::array<int64_t, 2> m_nEditionNumbers{};
  std::unique_ptr<char[]> m_pMemoryReserve;
  std::string m_StrHelpFile;
};

inline DaValue GetGlobalObject(const CID& objectKey, const CID& classKey) {
  return CThreadGlobals::Instance().GetGlobalObject(objectKey, classKey);
}
inline DaValue LookupGlobalObject(const CID& key) {
  return CThreadGlobals::Instance().LookupGlobalObject(key);
}
inline void SetGlobalObject(const CID& key, const DaValue& value) {
  CThreadGlobals::Instance().SetGlobalObject(key, value);
}
inline void DropGlobalObject(const CID& key) { CThreadGlobals::Instance().DropGlobalObject(key); }
inline void ReleaseGlobalObjects() { CThreadGlobals::Instance().ReleaseGlobalObjects(); }

// The application-wide object under T's class key when it is there and
// alive; never made here.
template <typename T>
T* FindGlobalObject() {
  CFunc* held = LookupGlobalObject(T::ClassKey()).GetPtr();
  return LiveCast<T>(held);
}
// The same, made when the map does not hold it yet.
template <typename T>
T* ObtainGlobalObject() {
  CFunc* held = GetGlobalObject(T::ClassKey(), T::ClassKey()).GetPtr();
  return LiveCast<T>(held);
}

// The brand table's row of the build's brand word (1 to 3); 0 when none matches.
int GetBrandNumber();

namespace qv {

// The global objects of classes of higher layers that start-up makes after the
// framework's own, in this order, and the teardown drops after them, in the
// same order. Each layer installs, as the library loads, how start-up makes
// its object and how the teardown drops it.
enum class InstalledGlobal { kPowerManager, kGlobalSettings, kCount };
struct GlobalObjectHooks {
  void (*make)() = nullptr;
  void (*drop)() = nullptr;
};
void InstallGlobalObject(InstalledGlobal which, GlobalObjectHooks hooks);

}  // namespace qv
