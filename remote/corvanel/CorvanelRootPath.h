// The root path attribute of a storage-server location: the folder legs that
// follow its device leg, joined into the server path of the root folder ("/"
// and the names) and shown as "cv:/", "/" and the same names.
#pragma once

#include "attributes/RootPathAttributes.h"

namespace qv {

class CSyncRootCorvanelSystemPathAttribute final : public CSyncRootCmnSystemPathAttribute {
 public:
  static HRESULT CreateInstance(ISyncRootPathAttribute** created);

  int32_t CreateFullPath() override;
};

}  // namespace qv
