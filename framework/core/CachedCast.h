// dynamic_cast with its answer kept per dynamic type. A cast down a deep
// class chain walks the chain on every call; its result, as a distance from
// the source, depends only on the object's dynamic type, where the source
// sits in the whole object and the target type, so each thread keeps the last
// answers for those in a table of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "framework/core/Func.h"

namespace qv::casts {

struct Answer {
  const std::type_info* type = nullptr;
  const void* target = nullptr;  // the target type's tag
  std::ptrdiff_t top = 0;        // the source from the start of the whole object
  std::ptrdiff_t delta = 0;      // the result from the source
  bool found = false;
};
inline constexpr size_t kAnswers = 256;

// The calling thread's table, or null before its first cast. Casts run
// between nearly every two steps of a run: the table is reached without a
// call into the dynamic linker.
extern thread_local Answer* t_pAnswers __attribute__((tls_model("initial-exec")));
// Makes the thread's table; null once the thread's end has taken it.
Answer* MakeThreadAnswers();

// One address per target type.
template <class T>
inline constexpr char kTargetTag = 0;

}  // namespace qv::casts

template <class T, class From>
T* CachedCast(From* object) {
  static_assert(std::is_polymorphic_v<From> && std::is_polymorphic_v<T>);
  if (!object) return nullptr;
  qv::casts::Answer* answers = qv::casts::t_pAnswers;
  if (!answers && !(answers = qv::casts::MakeThreadAnswers())) return dynamic_cast<T*>(object);
  const std::type_info& type = typeid(*object);
  const void* target = &qv::casts::kTargetTag<std::remove_const_t<T>>;
  auto* source = reinterpret_cast<char*>(const_cast<std::remove_const_t<From>*>(object));
  const std::ptrdiff_t top = static_cast<const char*>(dynamic_cast<const void*>(object)) - source;
  const std::uintptr_t hash = reinterpret_cast<std::uintptr_t>(&type) ^
                              reinterpret_cast<std::uintptr_t>(target) * 31 ^
                              static_cast<std::uintptr_t>(top);
  qv::casts::Answer& answer = answers[(hash >> 3) % qv::casts::kAnswers];
  if (answer.type != &type || answer.target != target || answer.top != top) {
    T* cast = dynamic_cast<T*>(object);
    answer = {
        &type, target, top,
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
