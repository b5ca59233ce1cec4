// The pieces every JSON text of the profile page's interface is made of: its
// escaped strings, identifiers, lists and method calls. The texts carry no
// white space between tokens, and each kind of object has a writer of its own
// with a fixed member order, so the page can compare them character by
// character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/core/DaValue.h"
#include "settings/documents/Json.h"

namespace qv {

// Backslashes doubled, then "/" and '"' behind a backslash; control
// characters as \b \f \n \r \t or \u00XX, so that every text parses.
std::string JsonEscapeString(std::string_view text);
// `text` in quotes, escaped.
std::string JsonQuoted(std::string_view text);
// The identifier's 32 upper-case hexadecimal digits, in quotes.
std::string JsonIdentifier(const CID& id);
// The member of that exact name; null when the object has none.
const JsonValue* JsonObjectFindMember(const JsonValue& object, std::string_view name);
// A text argument: present only as a JSON string.
const std::string* JsonTextMember(const JsonValue& object, std::string_view name);
// `item` after a comma, or alone in an empty list.
void AppendJsonListItem(std::string& list, std::string_view item);

// An integer in 64-bit decimal, a key as its identifier, a text object as
// its escaped text; empty for anything else.
std::string DaValueToJson(const DaValue& value);

struct JsonCallMember {
  std::string_view name;
  DaValue value;
};
// {"m":"<name>",...}: one member per value that has a JSON form, in order.
std::string FormatJsonMethodCall(std::string_view name, const std::vector<JsonCallMember>& members);

}  // namespace qv
