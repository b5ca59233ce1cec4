/*
 * Creates folders and reports HRESULTs. MakeParentFolder cuts the last part off a path and hands
 * the rest to MakeFolderWithParents, which climbs towards the root until a folder can be made and
 * creates the others on the way back down. Each creation goes through MakeFolder.
 */
#include "platform/Folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/LongPaths.h"
#include "platform/PathKind.h"
#include "platform/Paths.h"

namespace qv {
namespace {

bool IsFolder(const std::string& path) { return KindOfPath(path) == PathKind::Folder; }

// Another thread or process may create the same folder at the same time.
HRESULT MakeFolderUnlessPresent(const std::string& folder) {
  const HRESULT hr = MakeFolder(folder);
  return hr != S_OK && IsFolder(folder) ? S_OK : hr;
}

}  // namespace

HRESULT MakeFolder(std::string_view path) {
  HRESULT hr = CheckPath(path);
  if (hr != S_OK) return hr;
  const std::string folder = WithoutTrailingSeparator(path);
  if (longpath::Mkdir(folder, 0777) != 0) return HResultFromErrno(errno);
  return IsFolder(folder) ? S_OK : E_FAIL;
}

HRESULT MakeFolderWithParents(std::string_view path) {
  HRESULT hr = CheckPath(path);
  if (hr != S_OK) return hr;
  const std::string folder = WithoutTrailingSeparator(path);
  if (IsFolder(folder)) return S_OK;
  // Tried before the parents, so with /a/b present /a/b/c takes one attempt. With just /a there,
  // this fails, the recursion makes /a/b, and the last line makes c.
  hr = MakeFolderUnlessPresent(folder);
  if (hr == S_OK) return hr;
  const std::string parent = SplitPath(folder).parent;
  if (parent.empty() || parent == "/") return hr;
  hr = MakeFolderWithParents(parent);
  if (hr != S_OK) return hr;
  return MakeFolderUnlessPresent(folder);
}

HRESULT MakeParentFolder(char separator, std::string_view path) {
  const size_t cut = path.rfind(separator);
  if (cut == std::string_view::npos || cut == 0) return S_OK;
  return MakeFolderWithParents(path.substr(0, cut));
}

}  // namespace qv
