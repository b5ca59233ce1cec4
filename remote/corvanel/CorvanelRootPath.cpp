#include "remote/corvanel/CorvanelRootPath.h"

#include "attributes/PathHelpers.h"
#include "attributes/SyncErrors.h"
#include "platform/ComObject.h"

namespace qv {

HRESULT CSyncRootCorvanelSystemPathAttribute::CreateInstance(ISyncRootPathAttribute** created) {
  if (!created) return E_POINTER;
  auto* root = NewComObject<CSyncRootCorvanelSystemPathAttribute>();
  *created = root;
  if (!root) return E_OUTOFMEMORY;
  root->AddRef();
  return S_OK;
}

int32_t CSyncRootCorvanelSystemPathAttribute::CreateFullPath() {
  if (m_bBuilt) return 1;
  SyncPosition position = nullptr;
  std::string names;
  // The first leg is the location's device leg ("cv:/" and the connection's
  // members), not a folder: the folder names follow it.
  ComPtr<ISyncAttribute> device;
  if (Failed(GetHeadPosition(&position)) ||
      (position && Failed(GetNext(&position, device.Out(), nullptr))) ||
      !JoinPathLegNames('/', &position, this, names) ||
      !SetFullPath("/" + names, names.empty() ? "cv:/" : "cv://" + names)) {
    QV_STORAGE_GENERAL_ERROR("CSyncRootCorvanelSystemPathAttribute::CreateFullPath");
    return 0;
  }
  return 1;
}

}  // namespace qv
