// The background operation of the thread (its workers), there for one scope.
#pragma once

#include "framework/core/Globals.h"
#include "framework/threads/BackgroundOperation.h"

namespace qv::test {

class ScopedBackgroundOperation {
 public:
  ScopedBackgroundOperation() {
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  }
  ~ScopedBackgroundOperation() { SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue()); }
  ScopedBackgroundOperation(const ScopedBackgroundOperation&) = delete;
  ScopedBackgroundOperation& operator=(const ScopedBackgroundOperation&) = delete;
  CBackgroundOperation* operator->() const { return CBackgroundOperation::Find(); }
};

}  // namespace qv::test
