// Reference handling for the 7-Zip library's objects and for our own objects
// that the library calls back.
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "platform/SevenZipInterfaces.h"

// Marks functions that call the library's objects. We reach them through our
// own declarations, which the sanitizer's dynamic type check cannot match
// with the library's classes.
#define QV_CALLS_7ZIP __attribute__((no_sanitize("vptr")))

namespace qv::sevenzip {

// Holds one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already owns.
  static ComPtr Adopt(T* object) {
    ComPtr p;
    p.object_ = object;
    return p;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  QV_CALLS_7ZIP ~ComPtr() {
    if (object_) object_->Release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the reference over to the caller.
  T* Detach() { return std::exchange(object_, nullptr); }
  // For out parameters; any reference held before is released.
  void** out() {
    *this = ComPtr();
    return reinterpret_cast<void**>(&object_);
  }

  template <class I>
  QV_CALLS_7ZIP HRESULT QueryInterface(ComPtr<I>& target) const {
    return object_->QueryInterface(I::kIid, target.out());
  }

 private:
  T* object_ = nullptr;
};

template <class I>
bool Answers(const GUID& iid) {
  if (iid == I::kIid) return true;
  if constexpr (requires { typename I::Base; }) return Answers<typename I::Base>(iid);
  return false;
}

// Our objects: reference counted, answering the given interfaces and the ones
// they extend, freeing themselves with the last reference. Made with
// MakeComObject, which hands out the first reference.
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The first interface that answers; so IUnknown is the first one.
    ((*object = *object ? *object : As<Interfaces>(iid)), ...);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  template <class I>
  void* As(const GUID& iid) {
    return Answers<I>(iid) ? static_cast<I*>(this) : nullptr;
  }

  std::atomic<uint32_t> references_{1};
};

// Nothing may be thrown back into the library.
template <class Function>
HRESULT Guarded(Function function) noexcept {
  try {
    return function();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
  return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

}  // namespace qv::sevenzip
