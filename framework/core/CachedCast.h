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

// The table is two-way: each answer has a set of two slots, and a new answer
// takes the one used least recently, so two casts a loop makes in turn never
// evict each other even when they share a set.
inline constexpr size_t kSets = kAnswers / 2;

// The set of an answer. The inputs are addresses that often differ in a few
// low bits only (the target tags are adjacent bytes): every bit is mixed in.
inline size_t SetOf(const std::type_info& type, const void* target, std::ptrdiff_t top) {
  std::uint64_t key = reinterpret_cast<std::uintptr_t>(&type) * 0x9E3779B97F4A7C15ULL;
  key ^= reinterpret_cast<std::uintptr_t>(target) * 0xC2B2AE3D27D4EB4FULL;
  key ^= static_cast<std::uint64_t>(top) * 0x165667B19E3779F9ULL;
  key ^= key >> 31;
  return static_cast<size_t>((key * 0x94D049BB133111EBULL) >> 32) % kSets;
}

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
  qv::casts::Answer* set = answers + 2 * qv::casts::SetOf(type, target, top);
  const auto holds = [&](const qv::casts::Answer& answer) {
    return answer.type == &type && answer.target == target && answer.top == top;
  };
  // The answer in front is the one used last.
  if (!holds(set[0])) {
    if (!holds(set[1])) {
      T* cast = dynamic_cast<T*>(object);
      set[1] = {
          &type, target, top,
          cast ? reinterpret_cast<char*>(const_cast<std::remove_const_t<T>*>(cast)) - source : 0,
          cast != nullptr};
    }
    std::swap(set[0], set[1]);
  }
  return set[0].found ? reinterpret_cast<T*>(source + set[0].delta) : nullptr;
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
