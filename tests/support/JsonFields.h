// Reading and writing the JSON lines the tests exchange with their servers.
#pragma once

#include <string>

#include "settings/documents/Json.h"

namespace qv::test {

// The text as a JSON string, quotation marks included.
std::string JsonQuoted(const std::string& text);
// The object's member of that name; null when it has none.
const JsonValue* JsonMember(const JsonValue& object, const char* name);
// The member's text; empty when it has none or it is no string.
std::string JsonTextOf(const JsonValue& object, const char* name);

}  // namespace qv::test
