// CFuncCallback: a framework object that turns a method call into a plain
// function call on a target, so that a plain function or a member of an
// object that is no framework object can subscribe to events, take scheduler
// entries and own handles of the wait set. Whatever method is invoked on it,
// it calls its function with the target and the two lists; with no target it
// does nothing. It has no class key and is made with `new` or NewFuncCallback.
#pragma once

#include <type_traits>

#include "framework/core/DaValueList.h"
#include "framework/core/Func.h"

class CFuncCallback final : public CFunc {
 public:
  using Function = void (*)(void* target, DaValueList& in, DaValueList& out);

  CFuncCallback(void* target, Function function) : m_pTarget(target), m_pFunction(function) {}

  void Dispatch(DaValueList& in, DaValueList& out) override;

  // The target is not counted: an owner that goes before its callback clears it.
  void ClearTarget() { m_pTarget = nullptr; }
  void* Target() const { return m_pTarget; }

 private:
  void* m_pTarget;
  Function m_pFunction;
};

// A callback that calls the member function on the target: one taking the two
// lists, or one taking nothing.
template <auto Method, typename Target>
CSPtr NewFuncCallback(Target* target) {
  return CSPtr(new CFuncCallback(target, [](void* bound, DaValueList& in, DaValueList& out) {
    auto* object = static_cast<Target*>(bound);
    if constexpr (std::is_invocable_v<decltype(Method), Target*, DaValueList&, DaValueList&>)
      (object->*Method)(in, out);
    else
      (object->*Method)();
  }));
}

// Clears the target of the callback the pointer holds, then lets it go.
void ReleaseFuncCallback(CSPtr& callback);
