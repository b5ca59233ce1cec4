/*
 * Classifies a path by its stat result.
 */
#include "platform/PathKind.h"

#include <sys/stat.h>

#include <string>

#include "platform/LongPaths.h"
#include "platform/Paths.h"

namespace qv {

PathKind KindOfPath(std::string_view path) {
  struct stat info {};
  // CheckPath goes first, so a text it rejects is never examined on disk.
  if (CheckPath(path) != S_OK || longpath::Stat(std::string(path), info) != 0)
    return PathKind::Missing;
  return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::File;
}

}  // namespace qv
