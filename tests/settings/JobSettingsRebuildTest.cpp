// The job settings keep one subscription to their system task option.
#include <gtest/gtest.h>

#include "framework/core/Invoke.h"
#include "settings/model/AssociationSettings.h"
#include "settings/model/SettingsKeys.h"
#include "tests/settings/OptionTestSupport.h"

namespace qv::test {

// Counts how often the job settings hear of their system task option.
class CCountingJobSettings : public CAssociationSettings {
  QV_DECLARE_CLASS(CCountingJobSettings, CAssociationSettings)
 public:
  void MOnusing_WTS_schedulerChanged(DaValueList&, DaValueList&) { ++m_nHeard; }
  int m_nHeard = 0;
};

QV_REGISTER_CLASS(CCountingJobSettings)
QV_REGISTER_METHOD(CCountingJobSettings, Onusing_WTS_schedulerChanged)

namespace {

TEST(JobSettingsRebuild, EveryRebuildKeepsOneSubscriptionToTheSystemTaskOption) {
  CTTPtr<CCountingJobSettings> settings = NewSettings<CCountingJobSettings>();
  for (int i = 0; i < 3; ++i) {
    CTTPtr<CAssociationSettings> stored = NewSettings<CAssociationSettings>();
    settings->LSet(CID("m_Options"), DaValue::Strong(stored->Options()));
  }
  settings->using_WTS_scheduler->SetValue("1");
  EXPECT_EQ(settings->m_nHeard, 1);
}

}  // namespace
}  // namespace qv::test
