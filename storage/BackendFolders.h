// GetSpecialPath's answer from a backend's own paths.
#pragma once

#include <cstdint>

#include "storage/SyncPhysicalSystem.h"

namespace qv {

// A backend's own paths of the special kinds; any may be null before the
// session has built them.
struct BackendFolders {
  ISyncPathAttribute* root = nullptr;
  ISyncPathAttribute* metadataFolder = nullptr;
  ISyncPathAttribute* metadataFile = nullptr;
  ISyncPathAttribute* versioningFolder = nullptr;
  ISyncPathAttribute* tempFolder = nullptr;
};

// Gives the path of the kind with a reference of its own (null while the
// backend has not built it); false, with null given, for an unknown kind.
inline bool CopySpecialPath(int32_t kind, const BackendFolders& paths, ISyncPathAttribute** path) {
  ISyncPathAttribute* special = nullptr;
  switch (kind) {
    case kSpecialPathRoot:
      special = paths.root;
      break;
    case kSpecialPathMetadata:
      special = paths.metadataFolder;
      break;
    case kSpecialPathMetadataFile:
      special = paths.metadataFile;
      break;
    case kSpecialPathVersioning:
      special = paths.versioningFolder;
      break;
    case kSpecialPathTemp:
      special = paths.tempFolder;
      break;
    default:
      *path = nullptr;
      return false;
  }
  if (special) special->AddRef();
  *path = special;
  return true;
}

}  // namespace qv
