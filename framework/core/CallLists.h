// Building the input lists of calls: pairs, then the method key last.
#pragma once

#include "framework/core/DaValueList.h"

// Replaces the value of the key's pair, or inserts the pair before the method key.
inline void SetCallParameter(DaValueList& call, const CID& key, const DaValue& value) {
  const DaValue wanted(key);
  for (uint32_t i = 0; i + 1 < call.Count(); i += 2) {
    if (call[i].IsKeyEqual(wanted)) {
      call[i + 1] = value;
      return;
    }
  }
  call.InsertPairBeforeMethod(key, value);
}
