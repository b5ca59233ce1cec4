// A JSON reply of a server, read once from its buffer; its getters take a
// member map, the reply's own or a nested object's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "attributes/SyncBuffer.h"
#include "platform/FindData.h"
#include "settings/documents/Json.h"

namespace qv {

using JsonMembers = decltype(JsonValue::members);

class CJsonReply {
 public:
  CJsonReply() = default;
  // Drains the buffer and parses what it held.
  explicit CJsonReply(ISyncBuffer* buffer);

  // False unless the bytes are one JSON object.
  bool Parse(std::string_view utf8);
  // The root object's members; empty without one.
  const JsonMembers& Members() const;

  static bool GetString(std::string_view name, const JsonMembers& members, std::string& text);
  // The member of that type; null when it is absent or of another type.
  static const JsonValue* GetMember(std::string_view name, const JsonMembers& members,
                                    JsonType type);
  // The member's number, its fraction dropped; a negative size fails.
  static bool GetSize(std::string_view name, const JsonMembers& members, FindData& found);
  static bool GetDateTime(std::string_view name, const JsonMembers& members, FindData& found);

 private:
  std::unique_ptr<JsonValue> m_pRoot;
};

}  // namespace qv
