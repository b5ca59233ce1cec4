// Entry paths inside a ZIP archive: folders separated by "/", no leading
// separator; the archive's root is the empty path. A backslash is an ordinary
// name character.
#pragma once

#include <string>
#include <string_view>

namespace qv {

inline constexpr char kArchivePathSeparator = '/';

// Cuts at the last separator; without one the folder is empty and the whole
// path is the leaf.
void SplitArchivePath(std::string_view path, std::string& folder, std::string& leaf);
std::string JoinArchivePath(std::string_view folder, std::string_view name);
// The text after the last separator, or the whole path.
std::string_view ArchiveLeafName(std::string_view path);
// True for `path` itself and every path below it.
bool IsArchivePathWithin(std::string_view path, std::string_view folder);

}  // namespace qv
