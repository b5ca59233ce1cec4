// What the folder documents need of the application's folder watcher: start
// and stop calling an owner's method when something in a folder changes. The
// application installs its watcher when the library loads; without one
// nothing is watched.
#pragma once

#include <string>

#include "framework/core/CID.h"

class CFunc;

namespace qv {

class IFolderWatching {
 public:
  virtual ~IFolderWatching() = default;
  virtual bool Subscribe(CFunc* owner, const CID& method, const std::string& folder) = 0;
  virtual void Unsubscribe(CFunc* owner, const CID& method, const std::string& folder) = 0;
};

// Answers the watcher installed before; null removes it.
IFolderWatching* SetFolderWatching(IFolderWatching* watching);
IFolderWatching* FolderWatching();

}  // namespace qv
