/*
 * Forwards path checks and folder operations to the platform layer and answers its HRESULTs
 * unchanged; only the drive root also depends on application state, the base folder.
 */
#include "framework/system/SystemPaths.h"

#include "framework/core/Globals.h"
#include "platform/FileOps.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/Volume.h"

qv::HRESULT MakeLongPath(std::string_view path, std::string& out) {
  const qv::HRESULT hr = qv::CheckPath(path);
  // On failure the caller's string keeps its old value.
  if (hr == qv::S_OK) out.assign(path);
  return hr;
}

qv::HRESULT CreateFolder(std::string_view path) { return qv::MakeFolder(path); }

qv::HRESULT CreateFolderWithParents(std::string_view path) {
  return qv::MakeFolderWithParents(path);
}

qv::HRESULT CreateParentFolder(char separator, std::string_view path) {
  return qv::MakeParentFolder(separator, path);
}

qv::HRESULT ClearReadOnlyAttribute(std::string_view path) { return qv::MakeWritable(path); }

qv::HRESULT GetAppDriveRoot(std::string& root) {
  return qv::MountPointOf(CThreadGlobals::Instance().BaseFolder(), root);
}
