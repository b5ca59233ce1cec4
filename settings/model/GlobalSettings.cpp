#include "settings/model/GlobalSettings.h"

#include "settings/model/JobOptionLists.h"

void CGlobalSettings::UnregisterObjectID() {
  qv::ReleaseJobOptionLists();
  CStdFunc::UnregisterObjectID();
}
