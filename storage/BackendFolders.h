// GetSpecialPath's answer from a backend's own paths, and the metadata
// layout those paths have below a root.
#pragma once

#include <cstdint>

#include "attributes/CmnPathAttributes.h"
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

// The paths of the metadata layout, in the order they are made.
enum class MetadataPath { None, Folder, File, Versioning, Temp };

// Adds below `root` the folder "_QUELVAR" with its file "metadata.xml" and
// its folders "Versioning" and "temp"; the first that could not be made, or
// None.
inline MetadataPath AddMetadataPaths(ISyncPathAttribute* root, bool foldNameCase,
                                     ISyncPathAttribute** folder, ISyncPathAttribute** file,
                                     ISyncPathAttribute** versioningFolder,
                                     ISyncPathAttribute** tempFolder) {
  if (!AddFileSystemPath(root, "_QUELVAR", folder, foldNameCase)) return MetadataPath::Folder;
  if (!AddFileSystemPath(*folder, "metadata.xml", file, foldNameCase)) return MetadataPath::File;
  if (!AddFileSystemPath(*folder, "Versioning", versioningFolder, foldNameCase))
    return MetadataPath::Versioning;
  if (!AddFileSystemPath(*folder, "temp", tempFolder, foldNameCase)) return MetadataPath::Temp;
  return MetadataPath::None;
}

}  // namespace qv
