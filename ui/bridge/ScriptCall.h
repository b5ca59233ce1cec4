// A call of a global function of a page's script, as it travels: the
// message the page's shim runs, {"call": name, "args": [...], "id": number},
// and its answer, {"result": value}, {"missing": true} when the page has no
// such function, or {"threw": {"source": "file:line", "message": text}},
// which the page sends back under the call's number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/DaValue.h"
#include "platform/ErrorCodes.h"
#include "ui/bridge/ScriptValues.h"

namespace qv {

inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);

// The message of call number `id`; false, with no message, when an argument
// has no script form: the function is then not called.
bool WriteScriptCall(std::string_view function, const std::vector<DaValue>& arguments, bool own,
                     uint64_t id, PageObjectTable& objects, std::string& message);

struct ScriptCallOutcome {
  HRESULT code = S_OK;
  std::string error;  // the error's text when code is a failure
  DaValue result;     // null when the function returned nothing convertible
};

ScriptCallOutcome ReadScriptAnswer(std::string_view function, std::string_view answer,
                                   const PageObjectTable& objects);
// The same for an answer read already; null stands for one that was no JSON.
ScriptCallOutcome ReadScriptAnswer(std::string_view function, const JsonValue* answer,
                                   const PageObjectTable& objects);

}  // namespace qv
