/*
 * Holds the shared building blocks for JSON texts: escaping, quoting, comma handling and the
 * conversion of framework values, plus lookups in parsed JSON. The writers of whole objects
 * compose these, and FormatJsonMethodCall relies on an empty conversion result to mean that a
 * value has no JSON form.
 */
#include "ui/rest/JsonTexts.h"

#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "platform/Format.h"

namespace qv {

std::string JsonEscapeString(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '/':
        escaped += "\\/";
        break;
      case '"':
        escaped += "\\\"";
        break;
      case '\b':
        escaped += "\\b";
        break;
      case '\f':
        escaped += "\\f";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\t':
        escaped += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          escaped += "\\u00";
          AppendHexByte(escaped, static_cast<unsigned char>(c));
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

std::string JsonQuoted(std::string_view text) { return '"' + JsonEscapeString(text) + '"'; }

// Needs no escaping, since the text consists of hexadecimal digits.
std::string JsonIdentifier(const CID& id) { return '"' + IDToHexText(id) + '"'; }

// The result points into `object` and must not be used after it is gone.
const JsonValue* JsonObjectFindMember(const JsonValue& object, std::string_view name) {
  if (object.type != JsonType::Object) return nullptr;
  const auto found = object.members.find(name);
  return found == object.members.end() ? nullptr : found->second.get();
}

const std::string* JsonTextMember(const JsonValue& object, std::string_view name) {
  const JsonValue* member = JsonObjectFindMember(object, name);
  return member && member->type == JsonType::String ? &member->text : nullptr;
}

// The comma depends on `list` being empty, so start with an empty text and add the opening bracket
// later; with "[" already in it the first item would get a comma.
void AppendJsonListItem(std::string& list, std::string_view item) {
  if (!list.empty()) list += ',';
  list += item;
}

std::string DaValueToJson(const DaValue& value) {
  if (value.IsInteger()) return std::to_string(value.GetInt());
  if (value.IsKey()) return JsonIdentifier(value.GetKey());
  std::string text;
  if (value.IsObject() && GetStringObjectText(value, text)) return JsonQuoted(text);
  return {};
}

std::string FormatJsonMethodCall(std::string_view name,
                                 const std::vector<JsonCallMember>& members) {
  std::string call = "{\"m\":" + JsonQuoted(name);
  for (const JsonCallMember& member : members) {
    const std::string value = DaValueToJson(member.value);
    // An empty text object converts to a pair of quotes, which is not empty here, so it is
    // written; just values without a JSON form are left out.
    if (value.empty()) continue;
    call += ',' + JsonQuoted(member.name) + ':' + value;
  }
  return call + '}';
}

}  // namespace qv
