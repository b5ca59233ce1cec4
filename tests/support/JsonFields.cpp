/*
 * A missing member travels as null from JsonMember to JsonTextOf, which turns it, like a wrong
 * type, into empty text.
 */
#include "tests/support/JsonFields.h"

#include "net/JsonText.h"

namespace qv::test {

std::string JsonQuoted(const std::string& text) { return "\"" + JsonEscaped(text) + "\""; }

const JsonValue* JsonMember(const JsonValue& object, const char* name) {
  const auto found = object.members.find(name);
  // Still owned by the object, which must outlive it.
  return found == object.members.end() ? nullptr : found->second.get();
}

std::string JsonTextOf(const JsonValue& object, const char* name) {
  const JsonValue* value = JsonMember(object, name);
  return value && value->type == JsonType::String ? value->text : std::string();
}

}  // namespace qv::test
