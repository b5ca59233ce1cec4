// The application-wide state the framework relies on: the global object map,
// the object-ID registry, the application's base folder and name, and the
// current error context.
#pragma once

#include <array>
#include <string>
#include <unordered_map>

#include "framework/core/DaValue.h"

using ObjectId = std::array<uint8_t, 16>;

class CThreadGlobals {
 public:
  static CThreadGlobals& Instance();

  // Get-or-create of an application-wide object; the null class key only looks.
  DaValue GetGlobalObject(const CID& objectKey, const CID& classKey);
  DaValue LookupGlobalObject(const CID& key) const;
  // A value without object removes the entry.
  void SetGlobalObject(const CID& key, const DaValue& value);
  void CreateGlobalObject(const CID& classKey);
  // Empties the map (application end): the objects in it are released.
  void ReleaseGlobalObjects();
  void SetEnding(bool ending) { m_bEnding = ending; }

  ObjectId FuncToID(CFunc* object);
  CWPtr IDToFunc(const ObjectId& id) const;
  void UnregisterObject(CFunc* object);
  size_t RegisteredObjectCount() const { return m_ObjectToId.size(); }

  // The folder above the launcher's folder: Languages/, skins/ and the crash
  // report folder hang below it.
  const std::string& BaseFolder() const { return m_StrBaseFolder; }
  void SetBaseFolder(std::string folder) { m_StrBaseFolder = std::move(folder); }
  const std::string& ApplicationName() const { return m_StrApplicationName; }

  CWPtr& CurrentErrorContext() { return m_wpCurrentContext; }

 private:
  CThreadGlobals() = default;
  ~CThreadGlobals();

  struct ObjectIdHash {
    size_t operator()(const ObjectId& id) const;
  };
  struct Registration {
    CWPtr object;
    ObjectId id;
  };

  std::unordered_map<CID, DaValue, CIDHash> m_GlobalObjects;
  std::unordered_map<const CFunc*, Registration> m_ObjectToId;
  std::unordered_map<ObjectId, CWPtr, ObjectIdHash> m_IdToObject;
  std::string m_StrBaseFolder;
  std::string m_StrApplicationName = "Quelvar";
  CWPtr m_wpCurrentContext;
  bool m_bEnding = false;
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
