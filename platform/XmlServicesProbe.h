// Whether the XML services work at all: a parser and a writer are made and
// freed at once, so a broken library stops the start with a clear message
// instead of failing later on the first settings file.
#pragma once

namespace qv {

bool ProbeXmlServices();

}  // namespace qv
