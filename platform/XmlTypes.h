// Types shared by the XML reader, writer and document tree.
#pragma once

#include <string>
#include <string_view>

namespace qv {

struct XmlAttribute {
  std::string name;  // qualified name, as written
  std::string value;
};

// An attribute whose texts live elsewhere: those of a start tag being read,
// or those a writer's caller keeps for one element.
struct XmlAttributeView {
  std::string_view name;
  std::string_view value;
};

// Why a document was refused: the parser's message, its error number and the
// line where it stopped (1-based; 0 when no line applies).
struct XmlParseError {
  std::string message;
  int code = 0;
  int line = 0;
};

// Prepares the XML library once per process; safe to call again. Start-up
// calls it on the main thread; every reader calls it too.
void XmlInitialize();

}  // namespace qv
