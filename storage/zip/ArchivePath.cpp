/*
 * Splits, joins and compares archive paths as plain text, cutting at the last separator. A path
 * without one is all leaf, with an empty folder.
 */
#include "storage/zip/ArchivePath.h"

namespace qv {

void SplitArchivePath(std::string_view path, std::string& folder, std::string& leaf) {
  const size_t separator = path.rfind(kArchivePathSeparator);
  if (separator == std::string_view::npos) {
    folder.clear();
    leaf = path;
    return;
  }
  folder = path.substr(0, separator);
  leaf = path.substr(separator + 1);
}

std::string JoinArchivePath(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).push_back(kArchivePathSeparator);
  path.append(name);
  return path;
}

std::string_view ArchiveLeafName(std::string_view path) {
  const size_t separator = path.rfind(kArchivePathSeparator);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The character after the prefix must be a separator: "ab" and "ab/c" are within "ab", but "abc"
// is not. Comparing sizes first keeps the index inside `path`.
bool IsArchivePathWithin(std::string_view path, std::string_view folder) {
  if (folder.empty()) return true;
  return path.starts_with(folder) &&
         (path.size() == folder.size() || path[folder.size()] == kArchivePathSeparator);
}

}  // namespace qv
