// Sets a member of a framework object from a JSON value the page sent,
// keeping the member's kind: an integer member takes a number, a text
// member a text.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/core/FuncPtr.h"
#include "settings/documents/Json.h"

namespace qv {

// False, with a General Error, when the member holds no value yet; false
// for JSON kinds other than strings, numbers and booleans.
bool SetDaValueFromJson(CFunc& object, const CID& member, const JsonValue& value);
// An integer member takes the number, any other its decimal text.
bool SetDaValueFromIntJson(CFunc& object, const CID& member, int64_t number);
// An integer member takes the text's leading decimal number (0 without
// one), any other the text.
bool SetDaValueFromStringJson(CFunc& object, const CID& member, std::string_view text);

// A new time observer in place of the pointer's object; the pointer's copy.
CSPtr NewTimeObserver(CSPtr& pointer);

}  // namespace qv
