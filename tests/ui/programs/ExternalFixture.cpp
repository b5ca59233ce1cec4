/*
 * Gives test pages an object to call through window.external and answers those calls. The
 * constructor renews the profile and points the object at the fixture's job. Open binds a new
 * window to the object and remembers its name for Owns, and Call passes a page's member call on to
 * the target worked out from the call and that object.
 */
#include "tests/ui/programs/ExternalFixture.h"

#include "engine/profile/ProfileKeys.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "messages/OrderGenerators.h"
#include "messages/UserMessagesOrderMap.h"
#include "ui/external/ExternalKeys.h"
#include "ui/external/ExternalMembers.h"

namespace {

// The registrations below the namespace list the methods without their leading M, so MEcho appears
// there as Echo.
class CExternalFixtureObject : public CStdFunc {
  QV_DECLARE_CLASS(CExternalFixtureObject, CStdFunc)
 public:
  void MEcho(DaValueList& in, DaValueList& out) { out.SetDef(in.LookupByKey(PR_Def)); }
  // "all" as the profile window makes it, the messages about the job's
  // items; "log", the fixture's own, every message of the job in its order.
  void MCreateUserMessageCollection(DaValueList& in, DaValueList& out) {
    auto* job = dynamic_cast<CSlnDoAssocSync*>(in.LookupByKey(PR_SyncAssoc).GetPtr());
    std::string kind;
    GetStringObjectText(in.LookupByKey(PR_CollectionType), kind);
    // A wrong or absent job, a job without messages or an unknown kind raises an error and leaves
    // the answer unset.
    if (!job || !job->m_UserMessagesPtr.Peek() || (kind != "all" && kind != "log")) {
      QV_GENERAL_ERROR("CExternalFixtureObject::MCreateUserMessageCollection");
      return;
    }
    CTTPtr<CUserMessagesOrderMap> view(CreateObjectByClassKey(CUserMessagesOrderMap::ClassKey()));
    // Only "all" fills the view from a generator, and does so before attaching it to the job's
    // messages; "log" goes straight to attaching.
    if (kind == "all") {
      CTTPtr<CUSISOrderGenerator> items(CreateObjectByClassKey(CUSISOrderGenerator::ClassKey()));
      items->SetJob(DaValue::Weak(job));
      view->FillFromMap(CSPtr(items.Peek()));
    }
    view->AttachToMap(CSPtr(job->m_UserMessagesPtr.Peek()));
    out.SetDef(DaValue(CSPtr(view.Peek())));
  }
  // -> "PR_Def": the runs of the job that have ended.
  void MCompletedRuns(DaValueList&, DaValueList& out) {
    // No job behind the pointer answers 0, the same as a job with no ended runs.
    auto* job = dynamic_cast<CSlnDoAssocSync*>(m_wpJob.Get());
    out.SetDef(job ? job->CompletedSyncSessions() : 0);
  }

  int64_t m_nCount = 7;
  // Set by the ExternalFixture constructor once the object exists.
  CWPtr m_wpJob;
};

}  // namespace

QV_REGISTER_CLASS(CExternalFixtureObject)
QV_REGISTER_MEMBER(CExternalFixtureObject, m_nCount, CInt64Member, MEMBER_KEEP_CONSTRUCTED)
QV_REGISTER_MEMBER(CExternalFixtureObject, m_wpJob, CWeakMember, 0)
QV_REGISTER_METHOD(CExternalFixtureObject, Echo)
QV_REGISTER_METHOD(CExternalFixtureObject, CreateUserMessageCollection)
QV_REGISTER_METHOD(CExternalFixtureObject, CompletedRuns)

ExternalFixture::ExternalFixture(const std::string& localFolder)
    : m_Job(m_Home / "folders"),
      m_spObject(CreateObjectByClassKey(CExternalFixtureObject::ClassKey())) {
  // The escapes put a real line feed, a tab and a single backslash into the name, so it has to
  // survive quoting on its way to a page.
  m_Profile.Renew(localFolder, "Line\nTab\t\"quote\" /slash\\ é ✓");
  // The cast is unchecked; it relies on the initialiser list creating the object from this class's
  // key.
  static_cast<CExternalFixtureObject*>(m_spObject.Get())->m_wpJob = CWPtr(m_Job.Job());
}

ExternalFixture::~ExternalFixture() = default;

void ExternalFixture::Open(CPageSession& session) {
  const std::string window = session.AddWindow(m_spObject.Get());
  // Recorded before the page opens, so Owns already knows the window if the page calls during
  // loading.
  m_Windows.insert(window);
  session.OpenWindow(window, "external.htm", std::nullopt);
}

CPageSession::MemberOutcome ExternalFixture::Call(const CPageSession::MemberCall& call) {
  return qv::CallExternalMember(qv::TargetOfCall(call, m_spObject.Get()), call);
}
