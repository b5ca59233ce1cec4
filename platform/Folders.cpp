#include "platform/Folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/Paths.h"

namespace qv {
namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Another thread or process may create the same folder at the same time.
HResult MakeFolderUnlessPresent(const std::string& folder) {
  const HResult hr = MakeFolder(folder);
  return hr != kHrOk && IsFolder(folder) ? kHrOk : hr;
}

}  // namespace

HResult MakeFolder(std::string_view path) {
  HResult hr = CheckPath(path);
  if (hr != kHrOk) return hr;
  const std::string folder = WithoutTrailingSeparator(path);
  if (mkdir(folder.c_str(), 0777) != 0) return HResultOfErrno(errno);
  return IsFolder(folder) ? kHrOk : kHrFail;
}

HResult MakeFolderWithParents(std::string_view path) {
  HResult hr = CheckPath(path);
  if (hr != kHrOk) return hr;
  const std::string folder = WithoutTrailingSeparator(path);
  if (IsFolder(folder)) return kHrOk;
  hr = MakeFolderUnlessPresent(folder);
  if (hr == kHrOk) return hr;
  const std::string parent = SplitPath(folder).parent;
  if (parent.empty() || parent == "/") return hr;
  hr = MakeFolderWithParents(parent);
  if (hr != kHrOk) return hr;
  return MakeFolderUnlessPresent(folder);
}

HResult MakeParentFolder(char separator, std::string_view path) {
  const size_t cut = path.rfind(separator);
  if (cut == std::string_view::npos || cut == 0) return kHrOk;
  return MakeFolderWithParents(path.substr(0, cut));
}

}  // namespace qv
