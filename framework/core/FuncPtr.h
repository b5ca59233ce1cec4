// CTTPtr: the typed pointer every subsystem keeps framework objects in. Its
// GetSafeFuncPtr never yields null: an empty pointer at the moment of use is
// reported as a General Error and filled with a default object of its class.
#pragma once

#include <exception>
#include <string>
#include <type_traits>

#include "framework/core/ClassRegistry.h"
#include "framework/errors/ErrorReporting.h"

// Ends the enclosing operation when a typed pointer must be filled but its
// class has no creator.
class CUserException : public std::exception {
 public:
  const char* what() const noexcept override { return "CUserException"; }
};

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
  CTTPtr(T* object) : H(object) {}        // NOLINT: objects convert implicitly
  CTTPtr(const H& holder) : H(holder) {}  // NOLINT

  T* GetSafeFuncPtr() {
    while (!Peek()) FillWithDefault();
    return Peek();
  }
  T* operator->() { return GetSafeFuncPtr(); }
  // The held object, or null, without a report. What a destroyed object left
  // behind (its bare header) counts as empty: it is not a T.
  T* Peek() const {
    CFunc* object = this->Get();
    return object && !object->IsGone() ? static_cast<T*>(object) : nullptr;
  }

  // Replaces the held object by a new default one, without a report.
  void MakeNew() {
    static_assert(std::is_same_v<H, CSPtr>, "MakeNew is for strong typed pointers");
    this->Release();
    this->Assign(CreateDefault());
    if (this->Get()) this->Get()->PostConstruct();
  }

 private:
  static CFunc* CreateDefault() {
    CreatorFunc creator = FindCreator(T::ClassKey());
    return creator ? creator() : nullptr;
  }

  void FillWithDefault() {
    const std::string place = std::string("General Error: ") + __FILE__ + ":270:CTTPtr<class " +
                              T::ClassName() + ",class " + HolderClassName<H>() +
                              ">::GetSafeFuncPtr";
    AddGeneralError(place.c_str());
    this->Release();
    this->Assign(CreateDefault());
    if (!this->Get()) throw CUserException();
    this->Get()->PostConstruct();
  }
};
