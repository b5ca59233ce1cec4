// One member call of a page on an external object, as the members see it:
// the bound object, the arguments as the page sent them, and the result.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/DaValue.h"
#include "ui/pages/PageSession.h"

namespace qv {

struct ExternalTarget {
  CSPtr object;  // the bound object, held for the call; null when unbound or gone
  bool bound = false;
  bool stale = false;   // bound to an object destroyed since
  uint32_t handle = 0;  // the handle the page knows it by
};

class ExternalCall {
 public:
  ExternalCall(const ExternalTarget& on, const CPageSession::MemberCall& made)
      : target(on), call(made) {}

  CFunc* Object() const { return target.object.Get(); }
  size_t Count() const { return call.arguments.size(); }
  // Null for a missing argument.
  DaValue Argument(size_t index) const;
  // Whether the page's value has a counterpart here (a missing one has: null).
  bool Converted(size_t index) const;
  // Whether the page passed one of its proxies.
  bool IsExternal(size_t index) const;
  // A text argument: a string's text, a number's decimal form, else empty.
  std::string Text(size_t index) const;

  void SetResult(const DaValue& value, bool owning = false) {
    result = value;
    own = owning;
  }

  const ExternalTarget& target;
  const CPageSession::MemberCall& call;
  DaValue result;
  bool own = false;
};

// A member: the HRESULT the page's script sees.
using ExternalMember = HRESULT (*)(ExternalCall& call);

}  // namespace qv
