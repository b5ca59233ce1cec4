// The two forms of one file under the per-item archive layer: the plain
// (native) name "report.docx" and the name of its own archive,
// "report.docx._sa.zip", whose only entry is the native name.
#pragma once

#include <string>
#include <string_view>

namespace qv {

struct ArchiveNames {
  std::string archive;
  std::string native;
};

// True when `name` is an archive name; `native` gets the plain name then, and
// the name itself otherwise. The suffix is matched without regard to case.
bool ParseArchiveName(std::string_view name, std::string& native);

// Both forms of a name that may be either.
ArchiveNames BuildArchiveName(std::string_view name);

}  // namespace qv
