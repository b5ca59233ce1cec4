/*
 * Answers from the live solution root and profile runner, looked up afresh on each call, so no
 * pointer is kept between calls.
 */
#include "engine/collection/ApplicationHelpers.h"

#include "engine/job/SlnDoProfileSync.h"
#include "engine/solution/SlnRoot.h"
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
