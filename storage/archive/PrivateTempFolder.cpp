/*
 * Keeps the path of one temporary folder and uses it as the only record that the folder exists: an
 * empty path means there is nothing to create files in or to delete.
 */
#include "storage/archive/PrivateTempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "framework/system/SystemPaths.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/TempFile.h"
#include "platform/UserFolders.h"

namespace qv {

HRESULT PrivateTempFolder::CreateUnique(std::string_view prefix) {
  Remove();
  std::string base;
  const HRESULT hr = UserTempFolder(base);
  if (Failed(hr)) return hr;
  std::string pattern = JoinPath(base, std::string(prefix) + "-XXXXXX");
  // mkdtemp writes the chosen name over the X's in place, so the pattern becomes the path only
  // after it succeeds.
  if (!mkdtemp(pattern.data())) return HResultFromErrno(errno);
  m_StrPath = std::move(pattern);
  return S_OK;
}

HRESULT PrivateTempFolder::CreateFile(std::string& path) const {
  if (!IsMade()) return E_FAIL;
  return CreateUniqueTempFile(path, JoinPath(m_StrPath, "qv"), "tmp");
}

void PrivateTempFolder::Remove() {
  if (!IsMade()) return;
  DeleteTree(m_StrPath);
  m_StrPath.clear();
}

void RemoveStagedFile(const std::string& path) {
  // Any failure other than a missing file gets one more try with the read-only attribute cleared.
  if (path.empty() || unlink(path.c_str()) == 0 || errno == ENOENT) return;
  ClearReadOnlyAttribute(path);
  unlink(path.c_str());
}

}  // namespace qv
