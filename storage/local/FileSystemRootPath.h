// The root path attribute of the drive storages: the legs of a local location
// ("/media/me/USB", "Photos") joined into its folder path. The legs of a
// network location name a server and a share first; the session puts the
// folder where that share is mounted in their place before the first build.
#pragma once

#include <string>

#include "attributes/RootPathAttributes.h"

namespace qv {

class CSyncRootFileSystemPathAttribute final : public CRootPathAttribute<> {
 public:
  CSyncRootFileSystemPathAttribute() : CRootPathAttribute("CSyncRootFileSystemPathAttribute") {}

  int32_t CreateFullPath() override;

  // The folder of a mounted share that stands for the first `legs` legs.
  void SetMountedBase(std::string folder, int legs) {
    m_StrMountedBase = std::move(folder);
    m_nMountedLegs = legs;
  }
  const std::string& FullPathText() {
    CreateFullPath();
    return m_StrFullPath;
  }

 private:
  std::string m_StrMountedBase;
  int m_nMountedLegs = 0;
};

}  // namespace qv
