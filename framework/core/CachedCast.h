// dynamic_cast with its answer kept per dynamic type. A cast down a deep
// class chain walks the chain on every call; its result, as a distance from
// the source, depends only on the object's dynamic type, where the source
// sits in the whole object and the target type, so each thread keeps the last
// answers for those in a table of its own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "framework/core/Func.h"

namespace qv::casts {

struct Answer {
  const std::type_info* type = nullptr;
  const void* target = nullptr;  // the target type's tag
  std::ptrdiff_t top = 0;        // the source from the start of the whole object
  std::ptrdiff_t delta = 0;      // the result from the source
  bool found = false;
};
// Slots of two answers each: two hot casts that land in one slot take turns
// in its ways instead of each pushing the other out on every call.
inline constexpr size_t kSlots = 512;
inline constexpr size_t kWays = 2;
inline constexpr size_t kAnswers = kSlots * kWays;

// The addresses of type descriptions and tags differ in a few middle bits
// only: the key is mixed before its slot is taken from its top bits.
inline size_t SlotOf(const std::type_info& type, const void* target, std::ptrdiff_t top) {
  static_assert((kSlots & (kSlots - 1)) == 0);
  const std::uint64_t key = reinterpret_cast<std::uintptr_t>(&type) ^
                            reinterpret_cast<std::uintptr_t>(target) * 31 ^
                            static_cast<std::uint64_t>(top);
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(kSlots)));
}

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
  // An object of exactly the target class needs no answer: most casts are
  // of that kind. Where the class's description is not the one this library
  // sees, the table answers as for any other class.
  if constexpr (requires { static_cast<T*>(object); }) {
    if (&type == &typeid(T)) return static_cast<T*>(object);
  }
  const void* target = &qv::casts::kTargetTag<std::remove_const_t<T>>;
  auto* source = reinterpret_cast<char*>(const_cast<std::remove_const_t<From>*>(object));
  const std::ptrdiff_t top = static_cast<const char*>(dynamic_cast<const void*>(object)) - source;
  qv::casts::Answer* const slot = answers + qv::casts::SlotOf(type, target, top) * qv::casts::kWays;
  const auto matches = [&](const qv::casts::Answer& answer) {
    return answer.type == &type && answer.target == target && answer.top == top;
  };
  // The way last answered is the first; a new answer takes it and moves the
  // older one to the second.
  if (!matches(slot[0])) {
    if (matches(slot[1])) {
      std::swap(slot[0], slot[1]);
    } else {
      T* cast = dynamic_cast<T*>(object);
      slot[1] = slot[0];
      slot[0] = {
          &type, target, top,
          cast ? reinterpret_cast<char*>(const_cast<std::remove_const_t<T>*>(cast)) - source : 0,
          cast != nullptr};
    }
  }
  return slot[0].found ? reinterpret_cast<T*>(source + slot[0].delta) : nullptr;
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
