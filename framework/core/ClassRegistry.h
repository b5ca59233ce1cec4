// The class factory, the per-class method maps and member tables, and the
// declarations every registered class carries.
#pragma once

#include <vector>

#include "framework/core/DaValueList.h"

class CStdFunc;
class CMemberDescriptor;

inline constexpr uint32_t kInitialisedMarker = 322322;

using CreatorFunc = CFunc* (*)();
using MethodHandler = void (CStdFunc::*)(DaValueList& in, DaValueList& out);

// A CID-keyed hash table of 17 buckets, hashed by the key's first four bytes.
template <typename Value>
class CIDTable {
 public:
  static constexpr uint32_t kBuckets = 17;

  const Value* Find(const CID& key) const {
    const uint32_t hash = key.Hash();
    for (const Entry& entry : m_Buckets[hash % kBuckets])
      if (entry.hash == hash && entry.key == key) return &entry.value;
    return nullptr;
  }
  bool Contains(const CID& key) const { return Find(key) != nullptr; }
  void Store(const CID& key, Value value) {
    const uint32_t hash = key.Hash();
    for (Entry& entry : m_Buckets[hash % kBuckets])
      if (entry.hash == hash && entry.key == key) {
        entry.value = value;
        return;
      }
    m_Buckets[hash % kBuckets].push_back(Entry{hash, key, value});
  }

 private:
  struct Entry {
    uint32_t hash;
    CID key;
    Value value;
  };
  std::vector<Entry> m_Buckets[kBuckets];
};

struct CMethodMap {
  explicit CMethodMap(const CMethodMap* base) : m_pBase(base), m_nMarker(kInitialisedMarker) {}

  // The handler in this map or the nearest base map that holds the key.
  const MethodHandler* FindInChain(const CID& methodKey) const;
  void Register(const CID& methodKey, MethodHandler handler);

  CIDTable<MethodHandler> m_Handlers;
  const CMethodMap* m_pBase;
  uint32_t m_nMarker;
};

struct CMemberTable {
  explicit CMemberTable(const CMemberTable* base) : m_pBase(base), m_nMarker(kInitialisedMarker) {}

  void Register(const CID& memberKey, const CMemberDescriptor* descriptor);

  std::vector<CID> m_Keys;
  std::vector<const CMemberDescriptor*> m_Descriptors;
  const CMemberTable* m_pBase;
  uint32_t m_nMarker;
};

// The first descriptor for the key along the table chain, or null.
const CMemberDescriptor* FindMemberDescriptor(const CMemberTable* table, const CID& memberKey);

void RegisterClass(const CID& classKey, CreatorFunc creator);
CreatorFunc FindCreator(const CID& classKey);
// A new object held by a strong pointer and post-constructed; null for an
// unregistered key or a creator that fails. Reports nothing.
CSPtr CreateObjectByClassKey(const CID& classKey);

// Inside a class declaration: its class key, method map and member table,
// linked to those of the registered base.
#define QV_DECLARE_CLASS(Class, RegisteredBase)                                        \
 public:                                                                               \
  static constexpr const char* ClassName() { return #Class; }                          \
  static constexpr CID ClassKey() { return CID("C_" #Class); }                         \
  static CMethodMap& StaticMethodMap() {                                               \
    static CMethodMap map(&RegisteredBase::StaticMethodMap());                         \
    return map;                                                                        \
  }                                                                                    \
  static CMemberTable& StaticMemberTable() {                                           \
    static CMemberTable table(&RegisteredBase::StaticMemberTable());                   \
    return table;                                                                      \
  }                                                                                    \
  CID GetClassKey() const override { return ClassKey(); }                              \
  const CMethodMap* GetMethodMap() const override { return &StaticMethodMap(); }       \
  const CMemberTable* GetMemberTable() const override { return &StaticMemberTable(); } \
                                                                                       \
 private:

#define QV_CONCAT_INNER(a, b) a##b
#define QV_CONCAT(a, b) QV_CONCAT_INNER(a, b)

// At namespace scope of the class's source file: enters its creator in the
// class factory.
#define QV_REGISTER_CLASS(Class)                                                                 \
  namespace {                                                                                    \
  [[maybe_unused]] const bool QV_CONCAT(g_registered_, Class) =                                  \
      (RegisterClass(Class::ClassKey(), [] { return static_cast<CFunc*>(new Class()); }), true); \
  }

// Registers Class::M<Name> under the key "M_<Name>".
#define QV_REGISTER_METHOD(Class, Name)                                                    \
  namespace {                                                                              \
  [[maybe_unused]] const bool QV_CONCAT(QV_CONCAT(g_method_, Class), QV_CONCAT(_, Name)) = \
      (Class::StaticMethodMap().Register(CID("M_" #Name),                                  \
                                         static_cast<MethodHandler>(&Class::M##Name)),     \
       true);                                                                              \
  }
