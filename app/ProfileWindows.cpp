/*
 * Reports the current profile as lines of text on m_pOutput. AddProfile sets the runner; once
 * ShowProfile has marked the registry as shown, the jobs are listed and the events of the runner,
 * its jobs and the trace list are followed. The handlers turn those events into lines, and the
 * last status and percent kept per job hold back repeats. Until it is shown, nothing is printed.
 */
#include "app/ProfileWindows.h"

#include "app/Splash.h"
#include "app/TrayIcon.h"
#include "engine/SlnDoChildrenSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "messages/TraceMessages.h"

QV_REGISTER_CLASS(CAllProfileWnds)
QV_REGISTER_METHOD(CAllProfileWnds, AddProfile)
QV_REGISTER_METHOD(CAllProfileWnds, GetKeyCount)
QV_REGISTER_METHOD(CAllProfileWnds, OnAssocStatusAttributeChange)
QV_REGISTER_METHOD(CAllProfileWnds, OnNewProfileUserMessage)
QV_REGISTER_METHOD(CAllProfileWnds, OnProgressStateChanged)
QV_REGISTER_METHOD(CAllProfileWnds, OnNewTraceItem)

namespace {

constexpr CID M_GetMessageText("M_GetMessageText");
constexpr int32_t kExecutionProgress = 5;

std::string MessageText(CFunc* message) {
  std::string text;
  if (IsAliveObject(message)) GetStringObjectText(InvokeGet(message, M_GetMessageText), text);
  return text;
}

CSlnDoAssocSync* JobOf(const DaValue& value) {
  CFunc* object = value.GetPtr();
  return IsAliveObject(object) ? dynamic_cast<CSlnDoAssocSync*>(object) : nullptr;
}

template <typename Visit>
void ForEachJob(CFunc* runner, Visit&& visit) {
  // A runner of another class, or one without a document, simply has no jobs to visit.
  auto* profile = dynamic_cast<CSlnDoProfileSync*>(runner);
  CTTPtr<CSyncProfileDoc> document(profile ? profile->GetProfileDoc() : nullptr);
  if (document.Peek()) ForEachElement<CSlnDoAssocSync>(document, visit);
}

}  // namespace

CAllProfileWnds* ObtainProfileWindows() { return ObtainGlobalObject<CAllProfileWnds>(); }

void CAllProfileWnds::UnregisterObjectID() {
  // Must come before the release, since Follow finds the runner to unsubscribe from through
  // m_wpProfile.
  Follow(false);
  m_wpProfile.Release();
  CStdFunc::UnregisterObjectID();
}

void CAllProfileWnds::ShowProfile() {
  CloseSplashWindow();
  // Later calls only close the splash window; without a living profile the registry stays unshown,
  // so a later call can still show it.
  if (m_bShown || !IsAliveObject(m_wpProfile.Get())) return;
  // Set before the jobs are listed, because PrintLine drops everything while this is 0.
  m_bShown = 1;
  PrintJobs();
  Follow(true);
}

void CAllProfileWnds::MAddProfile(DaValueList& in, DaValueList&) {
  CFunc* runner = in.LookupByKey(PR_Def).GetPtr();
  if (!IsAliveObject(runner) || runner == m_wpProfile.Get()) return;
  // Read before m_wpProfile is replaced: the tray icon is set up only when no profile was there
  // before.
  const bool first = !m_wpProfile.Get();
  // Unsubscribes from the old runner while m_wpProfile still refers to it; after the assignment
  // Follow would reach only the new one.
  Follow(false);
  m_wpProfile = CWPtr(runner);
  if (m_bShown) {
    PrintJobs();
    Follow(true);
  }
  if (first)
    if (CTrayIcon* tray = ObtainGlobalObject<CTrayIcon>()) tray->InitializeSystemTray();
}

void CAllProfileWnds::MGetKeyCount(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(IsAliveObject(m_wpProfile.Get()) ? 1 : 0));
}

void CAllProfileWnds::MOnAssocStatusAttributeChange(DaValueList& in, DaValueList&) {
  if (CSlnDoAssocSync* job = JobOf(in.LookupByKey(PR_SyncAssoc))) NoteStatus(job);
}

void CAllProfileWnds::MOnNewProfileUserMessage(DaValueList& in, DaValueList&) {
  if (const std::string text = MessageText(in.LookupByKey(PR_UserMessage).GetPtr()); !text.empty())
    PrintLine(text);
}

void CAllProfileWnds::MOnProgressStateChanged(DaValueList& in, DaValueList&) {
  CSlnDoAssocSync* job = JobOf(in.LookupByKey(PR_Sender));
  int32_t percent = 0;
  if (!job || !job->GetProgressPercent(kExecutionProgress, percent)) return;
  // A job not seen before starts at 0, so a first report of 0% prints nothing, while 1% prints a
  // line. Any change counts, also a fall back to a lower percent when a job runs again.
  int32_t& last = m_LastPercent[job];
  if (percent == last) return;
  last = percent;
  PrintLine(job->GetAssocName() + ": " + std::to_string(percent) + "%");
}

void CAllProfileWnds::MOnNewTraceItem(DaValueList& in, DaValueList&) {
  if (const std::string text = MessageText(in.LookupByKey(PR_Def).GetPtr()); !text.empty())
    PrintLine(text);
}

void CAllProfileWnds::Follow(bool follow) {
  CFunc* runner = m_wpProfile.Get();
  if (!IsAliveObject(runner)) return;
  // One function pointer serves both directions, so the events subscribed to and those removed
  // cannot drift apart.
  const auto subscribe = follow ? AddEventHandler : RemoveEventHandler;
  subscribe(runner, M_OnAssocStatusAttributeChange, this);
  subscribe(runner, M_OnNewProfileUserMessage, this);
  ForEachJob(runner, [&](CSlnDoAssocSync* job) { subscribe(job, M_OnProgressStateChanged, this); });
  if (CTraceMessages* trace = FindTraceMessages()) subscribe(trace, M_OnNewTraceItem, this);
}

void CAllProfileWnds::PrintJobs() {
  ForEachJob(m_wpProfile.Get(), [&](CSlnDoAssocSync* job) {
    // Recorded as well as printed, so that a later status event with the same value stays silent.
    m_LastStatus[job] = job->GetAggregatedGeneralStatus();
    PrintLine("Job \"" + job->GetAssocName() + "\": status " + std::to_string(m_LastStatus[job]));
  });
}

void CAllProfileWnds::NoteStatus(CSlnDoAssocSync* job) {
  if (!m_bShown) return;
  const int32_t status = job->GetAggregatedGeneralStatus();
  // A job without a recorded status is added and printed at once. With 3 recorded, another 3 is
  // dropped, while a 4 is stored and printed.
  const auto [last, added] = m_LastStatus.try_emplace(job, status);
  if (!added && last->second == status) return;
  last->second = status;
  PrintLine("Job \"" + job->GetAssocName() + "\": status " + std::to_string(status));
}

void CAllProfileWnds::PrintLine(const std::string& line) {
  if (!m_bShown || !m_pOutput) return;
  std::fprintf(m_pOutput, "%s\n", line.c_str());
  // Flushed after each line, so that a reader of a pipe or file sees it without waiting for the
  // buffer to fill.
  std::fflush(m_pOutput);
}
