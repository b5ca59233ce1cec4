// What XML 1.0 can carry: the checks the writer applies before writing and
// the reader applies to what it hands on.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Why `text` is not UTF-8 of characters XML 1.0 allows; empty when it is.
std::string XmlCharacterProblem(std::string_view text);

// A name without a prefix, by the name rules of XML 1.0 (fifth edition).
bool IsXmlName(std::string_view name);

}  // namespace qv
