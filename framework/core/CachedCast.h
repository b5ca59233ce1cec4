// dynamic_cast with its answer kept per dynamic type. A cast down a deep
// class chain walks the chain on every call; its result, as a distance from
// the source, depends only on the object's dynamic type and where the source
// sits in the whole object, so each thread keeps the last answers for those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "framework/core/Func.h"

template <class T, class From>
T* CachedCast(From* object) {
  static_assert(std::is_polymorphic_v<From> && std::is_polymorphic_v<T>);
  if (!object) return nullptr;
  struct Answer {
    const std::type_info* type = nullptr;
    std::ptrdiff_t top = 0;    // the source from the start of the whole object
    std::ptrdiff_t delta = 0;  // the result from the source
    bool found = false;
  };
  thread_local Answer answers[16];
  const std::type_info& type = typeid(*object);
  auto* source = reinterpret_cast<char*>(const_cast<std::remove_const_t<From>*>(object));
  const std::ptrdiff_t top = static_cast<const char*>(dynamic_cast<const void*>(object)) - source;
  Answer& answer = answers[(reinterpret_cast<std::uintptr_t>(&type) >> 4) % 16];
  if (answer.type != &type || answer.top != top) {
    T* cast = dynamic_cast<T*>(object);
    answer = {
        &type, top,
        cast ? reinterpret_cast<char*>(const_cast<std::remove_const_t<T>*>(cast)) - source : 0,
        cast != nullptr};
  }
  return answer.found ? reinterpret_cast<T*>(source + answer.delta) : nullptr;
}

// The object as a T when it is one and not destroyed; else null. The one
// cast for objects reached through references that may outlive them.
template <class T>
T* LiveCast(CFunc* object) {
  if (!object || object->IsGone()) return nullptr;
  if constexpr (std::is_same_v<T, CFunc>)
    return object;
  else
    return CachedCast<T>(object);
}
template <class T>
const T* LiveCast(const CFunc* object) {
  return LiveCast<const T>(const_cast<CFunc*>(object));
}
