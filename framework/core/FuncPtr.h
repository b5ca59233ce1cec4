// CTTPtr: the typed pointer every subsystem keeps framework objects in. An
// untyped reference becomes one only through the checked explicit conversion;
// `->` on an empty pointer is a fault that ends the process, while
// GetSafeFuncPtr, asked for by name, reports an empty pointer as a General
// Error and fills it with a default object of its class.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <type_traits>

#include "framework/core/CachedCast.h"
#include "framework/core/ClassRegistry.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/Text.h"

// Ends the enclosing operation when a typed pointer must be filled but its
// class has no creator.
class CUserException : public std::exception {
 public:
  const char* what() const noexcept override { return "CUserException"; }
};

namespace qv {
// An object of another class offered to a typed pointer: a violated check.
void ReportUntypedObject(const char* className);
// `->` through an empty typed pointer: reported, then the process ends.
[[noreturn]] void EndOnNullAccess(const char* className);
}  // namespace qv

template <typename H>
constexpr const char* HolderClassName();
template <>
constexpr const char* HolderClassName<CSPtr>() {
  return "CSPtr";
}
template <>
constexpr const char* HolderClassName<CWPtr>() {
  return "CWPtr";
}

template <typename T, typename H = CSPtr>
class CTTPtr : public H {
 public:
  CTTPtr() = default;
  CTTPtr(T* object) : H(object) {}  // NOLINT: typed objects convert implicitly
  // A pointer to a class derived from T is one to a T.
  template <typename U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>)
  CTTPtr(const CTTPtr<U, H>& other) : H(other) {}  // NOLINT
  // An untyped reference holds a T or is the caller's fault: anything else is
  // a violated check and leaves the pointer empty.
  explicit CTTPtr(const H& holder) : H(Checked(holder.Get())) {}

  void Assign(T* object) { H::Assign(object); }
  void Assign(std::nullptr_t) { H::Release(); }
  // Checked as the explicit conversion is.
  void Assign(CFunc* object) { H::Assign(Checked(object)); }

  T* GetSafeFuncPtr() {
    while (!Peek()) FillWithDefault();
    return Peek();
  }
  T* operator->() const {
    T* object = Peek();
    if (!object) qv::EndOnNullAccess(T::ClassName());
    return object;
  }
  // The held object, or null, without a report.
  T* Peek() const { return static_cast<T*>(this->Get()); }

  // Replaces the held object by a new default one, without a report.
  void MakeNew() {
    static_assert(std::is_same_v<H, CSPtr>, "MakeNew is for strong typed pointers");
    this->Release();
    H::Assign(CreateDefault());
    if (this->Get()) this->Get()->PostConstruct();
  }

 private:
  static CFunc* Checked(CFunc* object) {
    if (!object || CachedCast<T>(object)) return object;
    qv::ReportUntypedObject(T::ClassName());
    return nullptr;
  }
  static CFunc* CreateDefault() {
    CreatorFunc creator = FindCreator(T::ClassKey());
    return creator ? creator() : nullptr;
  }

  void FillWithDefault() {
    const std::string place =
        qv::Concatenated("General Error: ", __FILE__, ":270:CTTPtr<class ", T::ClassName(),
                         ",class ", HolderClassName<H>(), ">::GetSafeFuncPtr");
    AddGeneralError(place.c_str());
    this->Release();
    H::Assign(CreateDefault());
    if (!this->Get()) throw CUserException();
    this->Get()->PostConstruct();
  }
};

// CIPtr: a strong reference to an object its holder knows by one of its
// interfaces only, as a lower layer knows an object of a class above it,
// through an interface that class implements. It holds an object only when
// that object is a live I, and `->` on an empty one ends the process as
// CTTPtr's does.
template <typename I>
class CIPtr {
 public:
  CIPtr() = default;
  explicit CIPtr(CFunc* object)
      : m_pInterface(LiveCast<I>(object)), m_Holder(m_pInterface ? object : nullptr) {}
  explicit CIPtr(const CSPtr& holder) : CIPtr(holder.Get()) {}
  // A pointer to an interface that extends I is one to an I.
  template <typename J>
  requires(!std::is_same_v<J, I> && std::is_convertible_v<J*, I*>)
      CIPtr(const CIPtr<J>& other)  // NOLINT: as a derived typed pointer converts
      : m_pInterface(other.Peek()), m_Holder(other.Holder()) {}

  // The held object as an I, or null.
  I* Peek() const { return m_pInterface; }
  I* operator->() const {
    if (!m_pInterface) qv::EndOnNullAccess(typeid(I).name());
    return m_pInterface;
  }
  // The held object as a framework object, or null.
  CFunc* Get() const { return m_Holder.Get(); }
  const CSPtr& Holder() const { return m_Holder; }

 private:
  I* m_pInterface = nullptr;
  CSPtr m_Holder;
};
