// CFunc, the root of every framework object, and its strong and weak pointers.
// Reference counts are plain integers: framework objects belong to the
// user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/CID.h"

class DaValue;
class DaValueList;
class CSPtr;
class CObjectVisitor;
class CReadingContext;

class CFunc {
 public:
  // Written into the strong count while the object is being destroyed, so
  // references taken and dropped by pre-destroy handlers never reach zero.
  static constexpr int32_t kDestructionMarker = -65536;

  CFunc() = default;
  CFunc(const CFunc&) = delete;
  CFunc& operator=(const CFunc&) = delete;
  virtual ~CFunc() = default;

  virtual void PostConstruct();
  virtual void UnregisterObjectID();
  virtual void PreDestruct();
  virtual int IsDestroyed() const;
  virtual CID GetClassKey() const;
  virtual CID GetRegisteredClassKey() const;
  virtual void InitMembers();
  // Keys are values: members use name keys, containers take any value as a key.
  virtual DaValue GetMember(const DaValue& key);
  virtual void LSet(const DaValue& key, const DaValue& value);
  virtual void CopyMembers(CFunc* other);
  virtual int MemberToText(const CID& key, std::string& text);
  virtual int ReadSmartMemberFromString(const CID& key, const std::string& text);
  virtual int NeedsSerialization();
  virtual int Serialize(CObjectVisitor& visitor);
  virtual int Deserialize(CReadingContext& context);
  virtual int DeserializeChildren(CReadingContext& context, const DaValue& value,
                                  const DaValue& key);
  virtual void ReleasePointer(CSPtr& pointer);
  virtual int CopyFromOther(CFunc* other);
  virtual void Dispatch(DaValueList& in, DaValueList& out);
  virtual void Dump();

  int32_t StrongCount() const { return m_nStrongRefs; }
  int32_t WeakCount() const { return m_nWeakRefs; }

  void AddStrongRef() { ++m_nStrongRefs; }
  void AddWeakRef() { ++m_nWeakRefs; }
  void ReleaseStrongRef();
  void ReleaseWeakRef();

  // A destroyed object's storage may outlive it as a bare header, which is
  // smaller than the object: always free through the unsized form.
  static void operator delete(void* storage) { ::operator delete(storage); }

 private:
  // The end of an object whose strong count went to zero.
  void Destroy();

  int32_t m_nStrongRefs = 0;
  int32_t m_nWeakRefs = 0;
};

// The reference logic shared by the strong and the weak pointer; `Kind`
// names which count a pointer holds.
template <typename Kind>
class CFuncRef {
 public:
  CFuncRef() = default;
  CFuncRef(CFunc* object) : m_p(object) {  // NOLINT: pointers convert implicitly
    if (m_p) Kind::Add(m_p);
  }
  CFuncRef(const CFuncRef& other) : CFuncRef(other.m_p) {}
  CFuncRef(CFuncRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  ~CFuncRef() { Release(); }

  CFuncRef& operator=(const CFuncRef& other) {
    Assign(other.m_p);
    return *this;
  }
  CFuncRef& operator=(CFuncRef&& other) noexcept {
    if (this != &other) {
      Release();
      m_p = other.m_p;
      other.m_p = nullptr;
    }
    return *this;
  }

  // The new reference is taken before the old one goes, so assigning the
  // object already held keeps it alive.
  void Assign(CFunc* object) {
    if (object) Kind::Add(object);
    CFunc* old = m_p;
    m_p = object;
    if (old) Kind::Drop(old);
  }
  void Release() {
    CFunc* old = m_p;
    m_p = nullptr;
    if (old) Kind::Drop(old);
  }

  CFunc* Get() const { return m_p; }
  CFunc* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  bool operator==(const CFuncRef& other) const { return m_p == other.m_p; }

 private:
  CFunc* m_p = nullptr;
};

struct StrongRefKind {
  static void Add(CFunc* object) { object->AddStrongRef(); }
  static void Drop(CFunc* object) { object->ReleaseStrongRef(); }
};
struct WeakRefKind {
  static void Add(CFunc* object) { object->AddWeakRef(); }
  static void Drop(CFunc* object) { object->ReleaseWeakRef(); }
};

class CSPtr : public CFuncRef<StrongRefKind> {
 public:
  using CFuncRef::CFuncRef;
};

class CWPtr : public CFuncRef<WeakRefKind> {
 public:
  using CFuncRef::CFuncRef;
  // A strong reference to the same storage; for a destroyed object that is
  // its bare header, whose IsDestroyed answers 1.
  CSPtr Lock() const { return CSPtr(Get()); }
};
