// The implementation side of the COM-like layer: objects that count their
// references atomically, free themselves with the last one, answer the
// interfaces they list (and those these extend), and hold the module lock
// while they live.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/Com.h"

namespace qv {

// The module lock: the library may be unloaded only while no object holds it.
void LockModule();
void UnlockModule();
uint32_t ModuleLockCount();

// True when the IID is the interface's own or that of an interface it extends.
template <class I>
constexpr bool AnswersIid(const InterfaceId& iid) {
  if (iid == I::kIid) return true;
  if constexpr (std::is_same_v<I, IComUnknown>)
    return false;
  else
    return AnswersIid<typename I::Base>(iid);
}

// The first listed interface is the object's identity (its IUnknown).
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  HRESULT QueryInterface(const InterfaceId& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = FindInterface(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_nRefs.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() override {
    const uint32_t left = m_nRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() { LockModule(); }
  // A copy (a clone) starts with no reference and a lock of its own.
  ComObject(const ComObject&) : ComObject() {}
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() { UnlockModule(); }

  // The interface pointer for the IID, null when the object does not answer it.
  virtual void* FindInterface(const InterfaceId& iid) {
    void* found = nullptr;
    ((found = found ? found : As<Interfaces>(iid)), ...);
    return found;
  }

 private:
  template <class I>
  void* As(const InterfaceId& iid) {
    return AnswersIid<I>(iid) ? static_cast<void*>(static_cast<I*>(this)) : nullptr;
  }

  std::atomic<uint32_t> m_nRefs{0};
};

// A new object, or null when memory runs out; it has no reference yet.
template <class T, class... Args>
T* NewComObject(Args&&... args) noexcept {
  try {
    return new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qv
