// CFunc, the root of every framework object, and its strong and weak pointers.
// Reference counts are plain integers: framework objects belong to the
// user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "framework/core/CID.h"

namespace qv {
// Worker threads run plain C++ bodies and must leave framework objects alone.
// Builds without NDEBUG check it: a reference count taken or dropped on a
// worker thread is a violated check, reported on standard error.
class ScopedWorkerThread {
 public:
  ScopedWorkerThread();
  ~ScopedWorkerThread();
  ScopedWorkerThread(const ScopedWorkerThread&) = delete;
  ScopedWorkerThread& operator=(const ScopedWorkerThread&) = delete;
};
#ifndef NDEBUG
// Read at every reference taken or dropped. The library's thread-locals live
// in the static thread-local block, reached without a call into the dynamic
// linker (CMakeLists.txt): the declarations that inline code in other
// modules reads say so too.
extern constinit thread_local bool t_bOnWorkerThread __attribute__((tls_model("initial-exec")));
void ReportFrameworkObjectOnWorker();
#endif
inline void CheckOwningThread() {
#ifndef NDEBUG
  if (t_bOnWorkerThread) ReportFrameworkObjectOnWorker();
#endif
}
}  // namespace qv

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

  int32_t StrongCount() const { return Counts().strong; }
  int32_t WeakCount() const { return Counts().weak; }
  // True once the storage holds only the bare header a destroyed object left
  // for its weak references. Read from the counts, so the answer needs no call
  // through an object that is no longer there.
  bool IsGone() const { return Counts().gone; }

  void AddStrongRef() {
    qv::CheckOwningThread();
    ++Counts().strong;
  }
  void AddWeakRef() {
    qv::CheckOwningThread();
    ++Counts().weak;
  }
  void ReleaseStrongRef();
  void ReleaseWeakRef();

  // Framework objects live on the heap only. Their counts sit in a header in
  // front of the object that stays until the storage is freed, so the counts
  // are still there when the destructor has run and a bare header takes the
  // object's place.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  // A destroyed object's storage may outlive it as a bare header, which is
  // smaller than the object: always free through the unsized form.
  static void operator delete(void* object);
  static void operator delete(void* object, const std::nothrow_t&) noexcept {
    operator delete(object);
  }
  // The header keeps objects at the default new alignment, not more.
  static void* operator new(std::size_t, std::align_val_t) = delete;

 private:
  // The end of an object whose strong count went to zero.
  void Destroy();

  struct RefCounts {
    int32_t strong = 0;
    int32_t weak = 0;
    bool gone = false;
  };
  static constexpr std::size_t kHeaderSize = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  static_assert(sizeof(RefCounts) <= kHeaderSize);

  // Makes zero counts at the start of a new block; the object's place after them.
  static void* ObjectAfterHeader(void* block);

  // The counts are storage of the allocation, not of the object: reached
  // through the address so they stay valid whatever object the storage holds.
  RefCounts& Counts() const {
    return *reinterpret_cast<RefCounts*>(reinterpret_cast<std::uintptr_t>(this) - kHeaderSize);
  }
};

// The storage a reference holds. Once the object is destroyed while weak
// references remain, a bare header has been built in its place, which the
// stored address only reaches through std::launder; only its counts are of
// use then.
inline CFunc* HeldStorage(CFunc* object) { return object ? std::launder(object) : nullptr; }

// The object a weak reference leads to: null once the object is destroyed.
inline CFunc* WeaklyHeld(CFunc* object) {
  CFunc* storage = HeldStorage(object);
  return storage && !storage->IsGone() ? storage : nullptr;
}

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

  // Null for a weak reference whose object is destroyed.
  CFunc* Get() const { return Kind::Reach(m_p); }
  CFunc* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const CFuncRef& other) const { return m_p == other.m_p; }

 private:
  CFunc* m_p = nullptr;
};

struct StrongRefKind {
  static CFunc* Reach(CFunc* object) { return object; }
  static void Add(CFunc* object) { object->AddStrongRef(); }
  static void Drop(CFunc* object) { object->ReleaseStrongRef(); }
};
struct WeakRefKind {
  static CFunc* Reach(CFunc* object) { return WeaklyHeld(object); }
  static void Add(CFunc* object) { HeldStorage(object)->AddWeakRef(); }
  static void Drop(CFunc* object) { HeldStorage(object)->ReleaseWeakRef(); }
};

class CSPtr : public CFuncRef<StrongRefKind> {
 public:
  using CFuncRef::CFuncRef;
};

class CWPtr : public CFuncRef<WeakRefKind> {
 public:
  using CFuncRef::CFuncRef;
  // A strong reference to the object; null once it is destroyed.
  CSPtr Lock() const { return CSPtr(Get()); }
};
