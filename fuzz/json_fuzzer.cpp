#include <cstdlib>

#include "platform/Text.h"
#include "settings/documents/Json.h"

namespace {

// Every text in a parsed tree is valid UTF-8 and the tree is no deeper than allowed.
void Check(const qv::JsonValue& value, int depth) {
  if (depth > qv::kJsonMaxDepth + 1 || !qv::IsValidUtf8(value.text)) abort();
  for (const auto& element : value.elements) Check(*element, depth + 1);
  for (const auto& [name, member] : value.members) {
    if (!qv::IsValidUtf8(name)) abort();
    Check(*member, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto value = qv::JsonParse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (value) Check(*value, 0);
  return 0;
}
