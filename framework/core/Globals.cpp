#include "framework/core/Globals.h"

#include <cstring>

#include "framework/core/ClassRegistry.h"
#include "framework/errors/Assert.h"
#include "platform/Guid.h"

CThreadGlobals& CThreadGlobals::Instance() {
  // Never destroyed: objects released during static destruction still reach it.
  static CThreadGlobals* globals = new CThreadGlobals();
  return *globals;
}

CThreadGlobals::~CThreadGlobals() = default;

size_t CThreadGlobals::ObjectIdHash::operator()(const ObjectId& id) const {
  uint64_t words[2];
  std::memcpy(words, id.data(), sizeof words);
  return words[0] ^ (words[1] * 0x9E3779B97F4A7C15ull);
}

DaValue CThreadGlobals::GetGlobalObject(const CID& objectKey, const CID& classKey) {
  if (m_bEnding) return DaValue();
  if (auto found = m_GlobalObjects.find(objectKey); found != m_GlobalObjects.end())
    return found->second;
  if (classKey.IsNull()) return DaValue();
  CSPtr created = CreateObjectByClassKey(classKey);
  if (!created) return DaValue();
  m_GlobalObjects[objectKey] = DaValue(created);
  return DaValue(created);
}

DaValue CThreadGlobals::LookupGlobalObject(const CID& key) const {
  auto found = m_GlobalObjects.find(key);
  return found == m_GlobalObjects.end() ? DaValue() : found->second;
}

void CThreadGlobals::SetGlobalObject(const CID& key, const DaValue& value) {
  if (value.IsObject()) {
    m_GlobalObjects[key] = value;
    return;
  }
  // Released outside the map: the object's destruction may look the map up.
  auto found = m_GlobalObjects.find(key);
  if (found == m_GlobalObjects.end()) return;
  DaValue old = std::move(found->second);
  m_GlobalObjects.erase(found);
}

void CThreadGlobals::CreateGlobalObject(const CID& classKey) {
  CSPtr created = CreateObjectByClassKey(classKey);
  if (!QV_CHECK(created)) return;
  m_GlobalObjects[classKey] = DaValue(created);
}

void CThreadGlobals::ReleaseGlobalObjects() {
  auto objects = std::move(m_GlobalObjects);
  m_GlobalObjects.clear();
}

ObjectId CThreadGlobals::FuncToID(CFunc* object) {
  if (auto found = m_ObjectToId.find(object); found != m_ObjectToId.end()) return found->second.id;
  const ObjectId id = qv::NewGuid();
  m_ObjectToId.emplace(object, Registration{CWPtr(object), id});
  m_IdToObject.emplace(id, CWPtr(object));
  return id;
}

CWPtr CThreadGlobals::IDToFunc(const ObjectId& id) const {
  auto found = m_IdToObject.find(id);
  return found == m_IdToObject.end() ? CWPtr() : found->second;
}

void CThreadGlobals::UnregisterObject(CFunc* object) {
  auto entry = m_ObjectToId.find(object);
  if (entry == m_ObjectToId.end()) return;
  // Weak references are dropped after the entries have left the maps.
  CWPtr byId;
  if (auto found = m_IdToObject.find(entry->second.id); found != m_IdToObject.end()) {
    byId = std::move(found->second);
    m_IdToObject.erase(found);
  }
  CWPtr byObject = std::move(entry->second.object);
  m_ObjectToId.erase(entry);
}
