// Reads JSON texts (server replies, page script requests) into a tree of values.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class JsonType : int32_t {
  Null = 0,
  String = 1,
  Boolean = 2,
  Number = 3,
  Array = 4,
  Object = 5
};

// Orders member names by their UTF-16 units compared as unsigned numbers.
struct JsonNameOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// One node of the tree. Only the field that `type` names is meaningful; the
// others stay empty. A node owns its whole subtree.
struct JsonValue {
  JsonType type = JsonType::Null;
  std::string text;
  bool flag = false;
  double number = 0.0;
  std::vector<std::unique_ptr<JsonValue>> elements;
  std::map<std::string, std::unique_ptr<JsonValue>, JsonNameOrder> members;
};

// Null when the text is not exactly one complete JSON value. Nesting deeper
// than kJsonMaxDepth arrays and objects fails.
inline constexpr int kJsonMaxDepth = 512;
std::unique_ptr<JsonValue> JsonParse(std::string_view utf8);

}  // namespace qv
