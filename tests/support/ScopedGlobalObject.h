// An entry of the global object map set for one scope and put back as it was.
#pragma once

#include "framework/core/Globals.h"

namespace qv::test {

class ScopedGlobalObject {
 public:
  ScopedGlobalObject(const CID& key, CFunc* object)
      : key_(key), previous_(LookupGlobalObject(key)) {
    SetGlobalObject(key_, DaValue::Strong(object));
  }
  ~ScopedGlobalObject() { SetGlobalObject(key_, previous_); }
  ScopedGlobalObject(const ScopedGlobalObject&) = delete;
  ScopedGlobalObject& operator=(const ScopedGlobalObject&) = delete;

 private:
  CID key_;
  DaValue previous_;
};

}  // namespace qv::test
