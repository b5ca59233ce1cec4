// What the profile window opens for the other windows: the options at the
// selected job's page.
#include "engine/job/Job.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/documents/AdminSettingsMessage.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "settings/model/AssociationSettings.h"
#include "ui/options/OptionMenuItems.h"
#include "ui/profile/ProfileHandle.h"

// Opens the options at the settings of the runner's default active job, unless the administrator
// message was shown, which ends the call.
QV_REGISTER_METHOD(CProfileHandle, OpenJobProperties)

void CProfileHandle::MOpenJobProperties(DaValueList&, DaValueList&) {
  if (qv::ShowAdminSettingsMessage()) return;
  CSlnDoProfileSync* runner = Runner();
  const CTTPtr<CSlnDoAssocSync> job =
      runner ? runner->GetActiveAssociationByDefault() : CTTPtr<CSlnDoAssocSync>();
  // Each missing link, be it runner, job or settings, ends in a null argument, and ShowOptionsAt
  // is called all the same.
  CAssociationSettings* settings = job.Peek() ? job->Settings() : nullptr;
  qv::options::ShowOptionsAt(settings ? settings->Options() : nullptr);
}

