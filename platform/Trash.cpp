/*
 * Checks the path, hands the item to GIO's trash and turns GIO's error into an HRESULT;
 * failureText is written only when that trash call failed.
 */
#include "platform/Trash.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/Paths.h"

namespace qv {
namespace {

HRESULT HResultOfTrashError(const GError* error) {
  // Error codes have a meaning only within their domain, so the switch is for G_IO_ERROR alone.
  if (error == nullptr || error->domain != G_IO_ERROR) return E_FAIL;
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:
      return HResultFromErrno(ENOENT);
    case G_IO_ERROR_PERMISSION_DENIED:
      return HResultFromErrno(EACCES);
    case G_IO_ERROR_NOT_SUPPORTED:
      return HResultFromErrno(EOPNOTSUPP);
    case G_IO_ERROR_NO_SPACE:
      return HResultFromErrno(ENOSPC);
    case G_IO_ERROR_READ_ONLY:
      return HResultFromErrno(EROFS);
    default:
      return E_FAIL;
  }
}

}  // namespace

HRESULT MoveToTrash(std::string_view path, std::string* failureText) {
  const HRESULT hr = CheckPath(path);
  if (hr != S_OK) return hr;
  // With a trailing "/", lstat would follow a symbolic link instead of looking at the link itself.
  const std::string target = WithoutTrailingSeparator(path);
  if (target == "/") return E_INVALIDARG;
  struct stat info {};
  // lstat lets a dangling link count as present. Other errors are left for the trash call to
  // report.
  if (lstat(target.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return S_OK;
  // The local file system's own implementation: no desktop services involved.
  GFile* file = g_vfs_get_file_for_path(g_vfs_get_local(), target.c_str());
  GError* error = nullptr;
  const bool trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (trashed) return S_OK;
  const HRESULT failure = HResultOfTrashError(error);
  // Copied before g_error_free releases the message.
  if (failureText != nullptr) *failureText = error != nullptr ? error->message : "";
  if (error != nullptr) g_error_free(error);
  return failure;
}

}  // namespace qv
