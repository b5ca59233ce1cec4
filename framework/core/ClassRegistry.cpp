/*
 * Maps class keys to creator functions for the whole process and searches the per-class method
 * maps and member tables. Macros enter creators and methods during static initialisation; later
 * lookups walk from a class's own table towards its bases.
 */
#include "framework/core/ClassRegistry.h"

#include "framework/errors/Assert.h"

namespace {

struct ClassFactory {
  ClassFactory() : marker(kInitialisedMarker) {}
  CIDTable<CreatorFunc> creators;
  uint32_t marker;
};

ClassFactory& Factory() {
  // Built on first use, because registrations run from static initialisers of other source files.
  static ClassFactory factory;
  return factory;
}

}  // namespace

const MethodHandler* CMethodMap::FindInChain(const CID& methodKey) const {
  for (const CMethodMap* map = this; map; map = map->m_pBase)
    if (const MethodHandler* handler = map->m_Handlers.Find(methodKey)) return handler;
  return nullptr;
}

void CMethodMap::Register(const CID& methodKey, MethodHandler handler) {
  QV_CHECK(m_nMarker == kInitialisedMarker);
  m_Handlers.Store(methodKey, handler);
}

void CMemberTable::Register(const CID& memberKey, const CMemberDescriptor* descriptor) {
  QV_CHECK(m_nMarker == kInitialisedMarker);
  m_Keys.push_back(memberKey);
  m_Descriptors.push_back(descriptor);
}

const CMemberDescriptor* FindMemberDescriptor(const CMemberTable* table, const CID& memberKey) {
  // A null descriptor does not hide a later entry for the same key, whether in this table or a
  // base.
  for (; table; table = table->m_pBase)
    for (size_t i = 0; i < table->m_Keys.size(); ++i)
      if (table->m_Keys[i] == memberKey && table->m_Descriptors[i]) return table->m_Descriptors[i];
  return nullptr;
}

void RegisterClass(const CID& classKey, CreatorFunc creator) {
  ClassFactory& factory = Factory();
  QV_CHECK(factory.marker == kInitialisedMarker);
  QV_CHECK(!factory.creators.Contains(classKey));
  factory.creators.Store(classKey, creator);
}

CreatorFunc FindCreator(const CID& classKey) {
  const CreatorFunc* creator = Factory().creators.Find(classKey);
  return creator ? *creator : nullptr;
}

CSPtr CreateObjectByClassKey(const CID& classKey) {
  CreatorFunc creator = FindCreator(classKey);
  if (!creator) return CSPtr();
  // The strong pointer comes before PostConstruct, so that a reference taken and dropped there
  // does not end the object.
  CSPtr object(creator());
  if (object) object->PostConstruct();
  return object;
}
