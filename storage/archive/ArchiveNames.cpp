/*
 * Converts between plain and archive names by adding or cutting one fixed suffix.
 */
#include "storage/archive/ArchiveNames.h"

#include <strings.h>

namespace qv {
namespace {

constexpr std::string_view kArchiveSuffix = "._sa.zip";

}  // namespace

bool ParseArchiveName(std::string_view name, std::string& native) {
  const bool archive = name.size() >= kArchiveSuffix.size() &&
                       strncasecmp(name.data() + name.size() - kArchiveSuffix.size(),
                                   kArchiveSuffix.data(), kArchiveSuffix.size()) == 0;
  native = archive ? name.substr(0, name.size() - kArchiveSuffix.size()) : name;
  return archive;
}

ArchiveNames BuildArchiveName(std::string_view name) {
  ArchiveNames names;
  // Stripping first keeps the suffix from being added twice: "a.txt._SA.ZIP" gives native "a.txt"
  // and archive "a.txt._sa.zip".
  ParseArchiveName(name, names.native);
  names.archive = names.native + std::string(kArchiveSuffix);
  return names;
}

}  // namespace qv
