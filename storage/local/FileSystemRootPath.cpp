/*
 * Builds the root's folder path once, by walking the attribute's legs in order and joining their
 * texts onto the mounted base.
 */
#include "storage/local/FileSystemRootPath.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/SyncErrors.h"
#include "platform/Paths.h"

namespace qv {

int32_t CSyncRootFileSystemPathAttribute::CreateFullPath() {
  if (m_bBuilt) return 1;
  SyncPosition position{};
  if (Failed(GetHeadPosition(&position))) {
    QV_STORAGE_GENERAL_ERROR("CSyncRootFileSystemPathAttribute::CreateFullPath");
    return 0;
  }
  std::string path = m_StrMountedBase;
  for (int leg = 0; position; ++leg) {
    ISyncAttribute* name = nullptr;
    if (Failed(GetNext(&position, &name, nullptr))) return 0;
    std::string text;
    const HRESULT read = GetStringAttributeText(name, text);
    if (name) name->Release();
    if (Failed(read)) return 0;
    // With two mounted legs, "nas", "media" and "Photos" on the base "/mnt/m" give
    // "/mnt/m/Photos"; the first two are read but not joined.
    if (leg >= m_nMountedLegs) path = JoinPath(path, text);
  }
  std::string readable = path;
  return SetFullPath(std::move(path), std::move(readable));
}

}  // namespace qv
