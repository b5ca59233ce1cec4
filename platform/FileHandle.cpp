#include "platform/FileHandle.h"

#include <unistd.h>

namespace qv {

void CloseFileHandle(FileHandle handle) {
  // Linux releases the descriptor even when close reports an error, so it is
  // never retried.
  if (handle != kNoFileHandle) close(handle);
}

}  // namespace qv
