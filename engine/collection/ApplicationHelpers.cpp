#include "engine/collection/ApplicationHelpers.h"

#include "engine/SlnRoot.h"
#include "engine/job/SlnDoProfileSync.h"
#include "framework/errors/GeneralError.h"

bool GetBackgroundThreadPauseState() {
  CSlnRoot* root = CSlnRoot::Find();
  if (!root) {
    QV_GENERAL_ERROR("GetBackgroundThreadPauseState");
    return false;
  }
  return root->IsProfilePaused() != 0;
}

DaValue GetSlnDoProfileSync() { return DaValue::Strong(FindProfileRunner()); }
