// CFunc, the root of every framework object, and its strong and weak pointers.
// Reference counts are plain integers: framework objects belong to the
// user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "framework/CID.h"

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
  virtual int DeserializeChildren(CReadingContext& context, const DaValue& value, const DaValue& key);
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
  int32_t m_nStrongRefs = 0;
  int32_t m_nWeakRefs = 0;
};

class CSPtr {
 public:
  CSPtr() = default;
  CSPtr(CFunc* object) : m_p(object) {  // NOLINT: pointers convert implicitly
    if (m_p) m_p->AddStrongRef();
  }
  CSPtr(const CSPtr& other) : CSPtr(other.m_p) {}
  CSPtr(CSPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  ~CSPtr() { Release(); }

  CSPtr& operator=(const CSPtr& other) {
    Assign(other.m_p);
    return *this;
  }
  CSPtr& operator=(CSPtr&& other) noexcept {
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
    if (object) object->AddStrongRef();
    CFunc* old = m_p;
    m_p = object;
    if (old) old->ReleaseStrongRef();
  }
  void Release() {
    CFunc* old = m_p;
    m_p = nullptr;
    if (old) old->ReleaseStrongRef();
  }

  CFunc* Get() const { return m_p; }
  CFunc* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  bool operator==(const CSPtr& other) const { return m_p == other.m_p; }

 private:
  CFunc* m_p = nullptr;
};

class CWPtr {
 public:
  CWPtr() = default;
  CWPtr(CFunc* object) : m_p(object) {  // NOLINT: pointers convert implicitly
    if (m_p) m_p->AddWeakRef();
  }
  CWPtr(const CWPtr& other) : CWPtr(other.m_p) {}
  CWPtr(CWPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  ~CWPtr() { Release(); }

  CWPtr& operator=(const CWPtr& other) {
    Assign(other.m_p);
    return *this;
  }
  CWPtr& operator=(CWPtr&& other) noexcept {
    if (this != &other) {
      Release();
      m_p = other.m_p;
      other.m_p = nullptr;
    }
    return *this;
  }

  void Assign(CFunc* object) {
    if (object) object->AddWeakRef();
    CFunc* old = m_p;
    m_p = object;
    if (old) old->ReleaseWeakRef();
  }
  void Release() {
    CFunc* old = m_p;
    m_p = nullptr;
    if (old) old->ReleaseWeakRef();
  }

  CFunc* Get() const { return m_p; }
  CFunc* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // A strong reference to the same storage; for a destroyed object that is
  // its bare header, whose IsDestroyed answers 1.
  CSPtr Lock() const { return CSPtr(m_p); }

 private:
  CFunc* m_p = nullptr;
};
