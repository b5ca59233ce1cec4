#include "platform/Trash.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/Paths.h"

namespace qv {
namespace {

HResult HResultOfTrashError(const GError* error) {
  if (error == nullptr || error->domain != G_IO_ERROR) return kHrFail;
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND: return HResultOfErrno(ENOENT);
    case G_IO_ERROR_PERMISSION_DENIED: return HResultOfErrno(EACCES);
    case G_IO_ERROR_NOT_SUPPORTED: return HResultOfErrno(EOPNOTSUPP);
    case G_IO_ERROR_NO_SPACE: return HResultOfErrno(ENOSPC);
    case G_IO_ERROR_READ_ONLY: return HResultOfErrno(EROFS);
    default: return kHrFail;
  }
}

}  // namespace

HResult MoveToTrash(std::string_view path, std::string* failureText) {
  const HResult hr = CheckPath(path);
  if (hr != kHrOk) return hr;
  const std::string target = WithoutTrailingSeparator(path);
  if (target == "/") return kHrInvalidArg;
  struct stat info {};
  if (lstat(target.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return kHrOk;
  // The local file system's own implementation: no desktop services involved.
  GFile* file = g_vfs_get_file_for_path(g_vfs_get_local(), target.c_str());
  GError* error = nullptr;
  const bool trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (trashed) return kHrOk;
  const HResult failure = HResultOfTrashError(error);
  if (failureText != nullptr) *failureText = error != nullptr ? error->message : "";
  if (error != nullptr) g_error_free(error);
  return failure;
}

}  // namespace qv
