// The profile window's handlers of the runner's and the jobs' events, which
// tell the page what changed, and the selection the page asks for.
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/SyncGroupDoc.h"
#include "engine/job/Job.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/ProfileKeys.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "ui/profile/ProfileHandle.h"

QV_REGISTER_METHOD(CProfileHandle, OnSyncProfileChanged)
QV_REGISTER_METHOD(CProfileHandle, OnAssocStatusAttributeChange)
QV_REGISTER_METHOD(CProfileHandle, OnNewJobCreated)
QV_REGISTER_METHOD(CProfileHandle, OnJobSelected)
QV_REGISTER_METHOD(CProfileHandle, OnJobDeleted)
QV_REGISTER_METHOD(CProfileHandle, OnJobsReordered)
QV_REGISTER_METHOD(CProfileHandle, OnJobRenamed)
QV_REGISTER_METHOD(CProfileHandle, OnSyncGroupChanged)
QV_REGISTER_METHOD(CProfileHandle, OnPauseStatusChanged)
QV_REGISTER_METHOD(CProfileHandle, GetSelectedAssoc)
QV_REGISTER_METHOD(CProfileHandle, SelectAssoc)

using qv::PageNotification;

namespace {

constexpr char kExtPauseStatusChanged[] = "ExtPauseStatusChanged";

}  // namespace

void CProfileHandle::Notify(PageNotification notification, const std::vector<DaValue>& values) {
  const qv::PageNotificationForm& form = qv::FormOf(notification);
  std::vector<qv::JsonCallMember> pairs;
  for (size_t i = 0; i < form.members.size() && i < values.size(); ++i)
    pairs.push_back({form.members[i], values[i]});
  CallPageFunction(form.name, pairs);
}

void CProfileHandle::MOnSyncProfileChanged(DaValueList& in, DaValueList&) {
  const DaValue job = in.LookupByKey(PR_SyncAssoc);
  if (job.IsObject() && job.GetPtr())
    Notify(PageNotification::ExtOnAssocChanged, {DaValue(GetPageObjectID(job.GetPtr()))});
  else
    Notify(PageNotification::ExtOnProfileChanged, {});
}

void CProfileHandle::MOnAssocStatusAttributeChange(DaValueList& in, DaValueList&) {
  DaValue job, kind;
  if (!RequiredParameter(in, PR_SyncAssoc, "PR_SyncAssoc", job) || !RequiredDef(in, kind)) return;
  Notify(PageNotification::ExtOnStatusAttributeChanged,
         {DaValue(GetPageObjectID(job.GetPtr())), kind});
}

void CProfileHandle::MOnNewJobCreated(DaValueList& in, DaValueList&) {
  DaValue job;
  if (!RequiredDef(in, job)) return;
  AttachAssocEvents(job.GetPtr());
  Notify(PageNotification::OnNewJobCreated, {DaValue(GetPageObjectID(job.GetPtr()))});
}

void CProfileHandle::MOnJobSelected(DaValueList& in, DaValueList&) {
  DaValue job;
  if (!RequiredDef(in, job)) return;
  Notify(PageNotification::OnActiveJobChanged, {DaValue(GetPageObjectID(job.GetPtr()))});
}

void CProfileHandle::MOnJobDeleted(DaValueList& in, DaValueList&) {
  DaValue job;
  if (!RequiredDef(in, job)) return;
  RemoveEventHandler(job.GetPtr(), M_OnJobRenamed, this);
  Notify(PageNotification::OnJobDeleted, {DaValue(GetPageObjectID(job.GetPtr()))});
}

void CProfileHandle::MOnJobsReordered(DaValueList&, DaValueList&) {
  Notify(PageNotification::OnJobsReordered, {});
}

void CProfileHandle::MOnJobRenamed(DaValueList& in, DaValueList&) {
  DaValue job;
  if (!RequiredDef(in, job)) return;
  Notify(PageNotification::OnJobRenamed, {DaValue(GetPageObjectID(job.GetPtr()))});
}

void CProfileHandle::MOnSyncGroupChanged(DaValueList& in, DaValueList&) {
  DaValue group, status;
  if (!RequiredDef(in, group) || !RequiredParameter(in, PR_Status, "PR_Status", status)) return;
  auto* document = dynamic_cast<CSyncGroupDoc*>(group.GetPtr());
  std::string name;
  if (document && document->m_spGroupName)
    GetStringObjectText(DaValue(document->m_spGroupName), name);
  Notify(PageNotification::OnJobGroupStatusChanged, {NewStringObject(name), status});
}

void CProfileHandle::MOnPauseStatusChanged(DaValueList& in, DaValueList&) {
  CallPageDirect(kExtPauseStatusChanged, {in.LookupByKey(PR_Def)});
}

void CProfileHandle::MGetSelectedAssoc(DaValueList&, DaValueList& out) {
  CSlnDoProfileSync* runner = Runner();
  if (!runner) return;
  const CTTPtr<CSlnDoAssocSync> job = runner->GetActiveAssociationByDefault();
  if (job.Get()) out.SetDef(DaValue::Weak(job.Get()));
}

void CProfileHandle::MSelectAssoc(DaValueList& in, DaValueList&) {
  DaValue id;
  if (!RequiredDef(in, id)) return;
  qv::IJob* job = JobOfPageId(id);
  if (!job) {
    QV_GENERAL_ERROR("ProfileWindow: CProfileHandle::MSelectAssoc");
    return;
  }
  Runner()->SetActiveAssociationByDefault(&job->Controller());
}
