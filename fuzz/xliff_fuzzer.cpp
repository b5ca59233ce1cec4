/*
 * Parses arbitrary bytes as XML, reads localisation items from the tree and aborts when an item
 * breaks its parameter numbering; input that does not parse ends with 0.
 */
#include <bitset>
#include <cstdlib>

#include "platform/XmlDom.h"
#include "settings/localisation/XliffReader.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

// Every template numbers its parameters 1 to its count, each once, at most 9.
void CheckItem(const CLocItem& item) {
  Require(item.paramCount >= 0 && item.paramCount <= 9);
  std::bitset<10> used;
  for (const CLocItemPart& part : item.parts) {
    if (part.kind != CLocItemPart::Kind::Parameter) continue;
    // The range test comes first and keeps the index inside the ten bits.
    Require(part.number >= 1 && part.number <= item.paramCount && !used[part.number]);
    used.set(part.number);
  }
  // Only gaps are left to find: paramCount 3 with parts 1 and 3 counts 2 and aborts.
  Require(used.count() == static_cast<size_t>(item.paramCount));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::XmlParseError error;
  const auto root =
      qv::ParseXmlDocument(std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (!root) return 0;
  CLocItems items;
  std::string errorText;
  qv::ReadXliffItems(*root, items, errorText);
  for (const auto& [key, item] : items) CheckItem(item);
  return 0;
}
