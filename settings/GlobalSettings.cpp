/*
 * Releases the job option lists before the base class unregisters the object.
 */
#include "settings/GlobalSettings.h"

#include "settings/JobOptionLists.h"

void CGlobalSettings::UnregisterObjectID() {
  qv::ReleaseJobOptionLists();
  CStdFunc::UnregisterObjectID();
}
