#include "framework/core/Func.h"

#include <cstdio>
#include <new>
#include <vector>

#include "framework/core/DaValue.h"
#include "framework/core/DaValueList.h"
#include "framework/core/Globals.h"
#include "framework/errors/Assert.h"
#include "framework/values/StringMaster.h"

namespace {

// What a destroyed object leaves behind while weak references remain: a root
// object whose operations are harmless defaults and whose IsDestroyed answers 1.
class CBareFunc final : public CFunc {
 public:
  int IsDestroyed() const override { return 1; }
};

// An object's end releases what it holds, which may end more objects, one
// nested call per level of a tree. Beyond this many levels the objects wait,
// already marked as being destroyed, for the outermost end on the thread to
// destroy them one after another, so that no tree is too deep to free.
constexpr int kMaxNestedDestructions = 64;
thread_local int t_nNestedDestructions = 0;
thread_local std::vector<CFunc*>* t_pWaiting = nullptr;  // made only while a deep tree ends

}  // namespace

void* CFunc::ObjectAfterHeader(void* block) {
  ::new (block) RefCounts();
  return static_cast<char*>(block) + kHeaderSize;
}

void* CFunc::operator new(std::size_t size) {
  return ObjectAfterHeader(::operator new(kHeaderSize + size));
}

void* CFunc::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* block = ::operator new(kHeaderSize + size, std::nothrow);
  return block ? ObjectAfterHeader(block) : nullptr;
}

void CFunc::operator delete(void* object) {
  if (object) ::operator delete(static_cast<char*>(object) - kHeaderSize);
}

namespace qv {
#ifndef NDEBUG
constinit thread_local bool t_bOnWorkerThread = false;

void ReportFrameworkObjectOnWorker() {
  std::fprintf(stderr, "A worker thread took or dropped a reference to a framework object\n");
  AssertFailed(__FILE__, __LINE__);
}

ScopedWorkerThread::ScopedWorkerThread() { t_bOnWorkerThread = true; }
ScopedWorkerThread::~ScopedWorkerThread() { t_bOnWorkerThread = false; }
#else
ScopedWorkerThread::ScopedWorkerThread() = default;
ScopedWorkerThread::~ScopedWorkerThread() = default;
#endif
}  // namespace qv

void CFunc::ReleaseStrongRef() {
  qv::CheckOwningThread();
  RefCounts& counts = Counts();
  if (--counts.strong != 0) return;
  counts.strong = kDestructionMarker;
  if (t_nNestedDestructions >= kMaxNestedDestructions) {
    if (!t_pWaiting) t_pWaiting = new std::vector<CFunc*>();
    t_pWaiting->push_back(this);
    return;
  }
  ++t_nNestedDestructions;
  Destroy();
  if (t_nNestedDestructions == 1 && t_pWaiting) {
    while (!t_pWaiting->empty()) {
      CFunc* next = t_pWaiting->back();
      t_pWaiting->pop_back();
      next->Destroy();
    }
    delete t_pWaiting;
    t_pWaiting = nullptr;
  }
  --t_nNestedDestructions;
}

void CFunc::Destroy() {
  RefCounts& counts = Counts();
  PreDestruct();
  QV_CHECK(counts.strong == kDestructionMarker);
  // Pre-destroy steps may drop weak references (the object-ID registry's) or
  // take new ones, so the count is read only now.
  if (counts.weak == 0) {
    delete this;
    return;
  }
  void* storage = this;
  this->~CFunc();
  // The destructor may have dropped weak references too; the header outlived
  // the object, so its count is the one that holds.
  if (counts.weak == 0) {
    operator delete(storage);
    return;
  }
  ::new (storage) CBareFunc();
  counts.strong = 0;
  counts.gone = true;
}

void CFunc::ReleaseWeakRef() {
  qv::CheckOwningThread();
  RefCounts& counts = Counts();
  if (--counts.weak != 0 || counts.strong != 0) return;
  counts.strong = kDestructionMarker;
  PreDestruct();
  QV_CHECK(counts.strong == kDestructionMarker);
  delete this;
}

void CFunc::PostConstruct() { InitMembers(); }

void CFunc::UnregisterObjectID() {
  CWPtr self(this);
  CThreadGlobals::Instance().UnregisterObject(this);
}

void CFunc::PreDestruct() { UnregisterObjectID(); }
int CFunc::IsDestroyed() const { return 0; }
CID CFunc::GetClassKey() const { return NullCID; }
CID CFunc::GetRegisteredClassKey() const { return NullCID; }
void CFunc::InitMembers() {}
DaValue CFunc::GetMember(const DaValue&) { return DaValue(); }
void CFunc::LSet(const DaValue&, const DaValue&) {}
void CFunc::CopyMembers(CFunc*) {}
int CFunc::MemberToText(const CID&, std::string&) { return 0; }
int CFunc::ReadSmartMemberFromString(const CID&, const std::string&) { return 0; }
int CFunc::NeedsSerialization() { return 1; }
int CFunc::Serialize(CObjectVisitor&) { return 0; }
int CFunc::Deserialize(CReadingContext&) { return 0; }
int CFunc::DeserializeChildren(CReadingContext&, const DaValue&, const DaValue&) { return 0; }
void CFunc::ReleasePointer(CSPtr& pointer) { pointer.Release(); }
int CFunc::CopyFromOther(CFunc*) {
  AssertFailed(__FILE__, __LINE__);
  return 1;
}
void CFunc::Dispatch(DaValueList&, DaValueList&) {}
// The text is made and dropped: the rendering itself is what a dump exercises.
void CFunc::Dump() { ObjToStringWithOptions(DaValue::Strong(this)); }
