/*
 * Joins, splits and checks path texts without touching the file system; splitting and trimming
 * share one rule for where a path ends.
 */
#include "platform/Paths.h"

#include "platform/Text.h"

namespace qv {
namespace {

constexpr size_t kMaxPathCharacters = 32767;

size_t EndWithoutTrailingSeparators(std::string_view path) {
  // Stopping at 1 keeps the root: "///" shrinks to "/", not to nothing.
  size_t end = path.size();
  while (end > 1 && path[end - 1] == kPathSeparator) --end;
  return end;
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (name.empty()) return std::string(folder);
  std::string joined(folder);
  const bool folderEnds = joined.back() == kPathSeparator;
  const bool nameStarts = name.front() == kPathSeparator;
  // "a/" and "/b" would double the separator, so the name gives up one.
  if (folderEnds && nameStarts)
    name.remove_prefix(1);
  else if (!folderEnds && !nameStarts)
    joined += kPathSeparator;
  joined += name;
  return joined;
}

PathParts SplitPath(std::string_view path) {
  const std::string_view trimmed = path.substr(0, EndWithoutTrailingSeparators(path));
  const size_t cut = trimmed.rfind(kPathSeparator);
  if (cut == std::string_view::npos) return {"", std::string(trimmed)};
  // One character that is a separator is the root, which has no name.
  if (trimmed.size() == 1) return {"/", ""};
  const std::string_view name = trimmed.substr(cut + 1);
  // For "/a" the text before the cut is empty, yet the parent is the root.
  if (cut == 0) return {"/", std::string(name)};
  // Trimmed again for doubled separators: "a//b" cuts to "a/", then "a".
  return {WithoutTrailingSeparator(trimmed.substr(0, cut)), std::string(name)};
}

std::string WithoutTrailingSeparator(std::string_view path) {
  return std::string(path.substr(0, EndWithoutTrailingSeparators(path)));
}

void AddTrailingSeparator(std::string& path) {
  if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
}

HRESULT CheckPath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return E_INVALIDARG;
  // The root has one character and would fail the minimum of 2 below.
  if (path == "/") return S_OK;
  const size_t characters = Utf16Length(path);
  if (characters < 2 || characters > kMaxPathCharacters) return E_FAIL;
  return S_OK;
}

}  // namespace qv
