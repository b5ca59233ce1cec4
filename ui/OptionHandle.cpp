#include "ui/OptionHandle.h"

#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/ProfileKeys.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(COptionHandle)
QV_REGISTER_METHOD(COptionHandle, OptionsWndApply)

// The page's "ExtRefreshView" script shows the value; with no page host to
// carry the call there is no page to tell.
void COptionHandle::RefreshView(COptionNode*, const DaValue&) {}

void COptionHandle::MOptionsWndApply(DaValueList&, DaValueList&) {
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!runner) {
    QV_GENERAL_ERROR("COptionHandle::MOptionsWndApply");
    return;
  }
  const CSPtr held(runner);
  runner->ProfileReorderedOptionChanged(m_JobEntriesBefore, m_JobEntriesAfter);
  if (!HasPendingError() && m_spGroupPage.Peek())
    runner->ProfileGroupOptionChanged(m_spGroupPage.Peek());
  if (!HasPendingError()) InvokeNoParams(runner, M_FireProfileOptionChanged);
}
