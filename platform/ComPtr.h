// One counted reference to an interface of the COM-like layer.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/Com.h"

namespace qv {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a reference of its own; so an object made with no reference yet (as
  // the creation functions hand them out) gets its first one here.
  explicit ComPtr(T* object) : m_p(object) {
    if (m_p) m_p->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
  ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> ComPtr(const ComPtr<U>& other)
      : ComPtr(static_cast<T*>(other.Get())) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference the caller already owns.
  static ComPtr Adopt(T* object) {
    ComPtr held;
    held.m_p = object;
    return held;
  }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  bool operator==(const ComPtr& other) const { return m_p == other.m_p; }

  void Reset() {
    if (T* held = std::exchange(m_p, nullptr)) held->Release();
  }
  // For an out argument that receives a new reference; what was held goes.
  T** Out() {
    Reset();
    return &m_p;
  }
  // Hands the reference over to the caller.
  T* Detach() { return std::exchange(m_p, nullptr); }
  // A new reference into an out argument, as the interfaces hand them out.
  void CopyTo(T** out) const {
    *out = m_p;
    if (m_p) m_p->AddRef();
  }

 private:
  T* m_p = nullptr;
};

// The object's interface I (a new reference), null when it does not answer it.
template <class I>
ComPtr<I> QueryAs(IComUnknown* object) {
  void* found = nullptr;
  if (!object || Failed(object->QueryInterface(I::kIid, &found))) return {};
  return ComPtr<I>::Adopt(static_cast<I*>(found));
}

template <class I, class T>
ComPtr<I> QueryAs(const ComPtr<T>& object) {
  return QueryAs<I>(static_cast<IComUnknown*>(object.Get()));
}

}  // namespace qv
