// Types shared by the XML reader, writer and document tree.
#pragma once

#include <string>

namespace qv {

struct XmlAttribute {
  std::string name;  // qualified name, as written
  std::string value;
};

// Why a document was refused: the parser's message, its error number and the
// line where it stopped (1-based; 0 when no line applies).
struct XmlParseError {
  std::string message;
  int code = 0;
  int line = 0;
};

// Prepares the XML library once per process; safe to call again. Start-up
// calls it on the main thread; every reader and writer calls it too.
void XmlInitialize();

}  // namespace qv
