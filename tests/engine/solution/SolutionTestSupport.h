// Stand-ins for the nodes the fixed nodes create whose own classes come with
// other parts of the engine: the application settings node and the profile
// runner. A registered class of that key is used as it is.
#pragma once

#include "engine/solution/SlnWChildMap.h"
#include "settings/model/AppSettings.h"

namespace qv::test {

void RegisterStandInNodes();

}  // namespace qv::test

// Holds application settings with their defaults.
class CStandInAppSettingsNode : public CSlnBase {
  QV_DECLARE_CLASS(CStandInAppSettingsNode, CSlnBase)
 public:
  void PostConstruct() override;
  CTTPtr<CAppSettings> m_Settings;
};

class CStandInProfileRunner : public CSlnWChildMap {
  QV_DECLARE_CLASS(CStandInProfileRunner, CSlnWChildMap)
};
