/*
 * Prints a profile's jobs and events as lines of text. ShowProfile takes the registry's current
 * profile, prints its jobs through PrintJobs and subscribes with Follow; after that the event
 * handlers turn what they receive into lines, which all go out through PrintLine. m_wpProfile
 * names the runner being followed, so it must be set before Follow(true) and still be set for
 * Follow(false). m_LastStatus holds the status last printed for each job and keeps repeated events
 * quiet.
 */
#include "app/TerminalProfileWindow.h"

#include "app/Splash.h"
#include "engine/job/Job.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/AllProfileWnds.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "messages/TraceMessages.h"

QV_REGISTER_CLASS(CTerminalProfileWindow)
QV_REGISTER_METHOD(CTerminalProfileWindow, OnAssocStatusAttributeChange)
QV_REGISTER_METHOD(CTerminalProfileWindow, OnNewProfileUserMessage)
QV_REGISTER_METHOD(CTerminalProfileWindow, OnNewTraceItem)

namespace {

constexpr CID M_GetMessageText("M_GetMessageText");

// Empty when the object is gone or gives no text; the callers then print no line at all.
std::string MessageText(CFunc* message) {
  std::string text;
  if (IsAliveObject(message)) GetStringObjectText(InvokeGet(message, M_GetMessageText), text);
  return text;
}

qv::IJob* JobOf(const DaValue& value) { return qv::LiveJob(value.GetPtr()); }

template <typename Visit>
void ForEachJob(CFunc* runner, Visit&& visit) {
  // A runner that is null or of another class gives a null document, and no job is visited.
  auto* profile = dynamic_cast<CSlnDoProfileSync*>(runner);
  CTTPtr<CSyncProfileDoc> document(profile ? profile->GetProfileDoc() : nullptr);
  if (document.Peek()) ForEachElement<qv::IJob>(document, visit);
}

// The registry's current profile; null without one.
CFunc* RegisteredProfile() {
  CTTPtr<CAllProfileWnds> registry(FindGlobalObject<CAllProfileWnds>());
  return registry.Peek() ? registry.Peek()->CurrentProfile() : nullptr;
}

}  // namespace

void CTerminalProfileWindow::UnregisterObjectID() {
  // Follow reads the runner from m_wpProfile, so the subscriptions must go before the pointer is
  // released.
  Follow(false);
  m_wpProfile.Release();
  CStdFunc::UnregisterObjectID();
}

void CTerminalProfileWindow::ShowProfile() {
  CloseSplashWindow();
  CFunc* profile = RegisteredProfile();
  // Showing the same profile again ends here, so its jobs are not printed twice and no handler is
  // added a second time.
  if (!profile || (m_bShown && profile == m_wpProfile.Get())) return;
  // Unsubscribes from the old runner while m_wpProfile still names it; the next line overwrites
  // it.
  Follow(false);
  m_wpProfile = CWPtr(profile);
  m_bShown = 1;
  // Comes before Follow so that m_LastStatus is filled first: a later event that brings a job's
  // printed status again adds no line.
  PrintJobs();
  Follow(true);
}

void CTerminalProfileWindow::MOnAssocStatusAttributeChange(DaValueList& in, DaValueList&) {
  if (qv::IJob* job = JobOf(in.LookupByKey(PR_SyncAssoc))) NoteStatus(job);
}

void CTerminalProfileWindow::MOnNewProfileUserMessage(DaValueList& in, DaValueList&) {
  if (const std::string text = MessageText(in.LookupByKey(PR_UserMessage).GetPtr()); !text.empty())
    PrintLine(text);
}

void CTerminalProfileWindow::MOnNewTraceItem(DaValueList& in, DaValueList&) {
  if (const std::string text = MessageText(in.LookupByKey(PR_Def).GetPtr()); !text.empty())
    PrintLine(text);
}

void CTerminalProfileWindow::Follow(bool follow) {
  CFunc* runner = m_wpProfile.Get();
  if (!IsAliveObject(runner)) return;
  const auto subscribe = follow ? AddEventHandler : RemoveEventHandler;
  subscribe(runner, M_OnAssocStatusAttributeChange, this);
  subscribe(runner, M_OnNewProfileUserMessage, this);
  if (CTraceMessages* trace = FindTraceMessages()) subscribe(trace, M_OnNewTraceItem, this);
}

void CTerminalProfileWindow::PrintJobs() {
  ForEachJob(m_wpProfile.Get(), [&](qv::IJob* job) {
    m_LastStatus[&job->Object()] = job->GetAggregatedGeneralStatus();
    PrintLine("Job \"" + job->GetAssocName() + "\": status " +
              std::to_string(m_LastStatus[&job->Object()]));
  });
}

void CTerminalProfileWindow::NoteStatus(qv::IJob* job) {
  if (!m_bShown) return;
  const int32_t status = job->GetAggregatedGeneralStatus();
  // A job not met before is added and printed at once. For a known job with status 3, another
  // event with 3 stops at the next line, while one with 4 is stored and printed.
  const auto [last, added] = m_LastStatus.try_emplace(&job->Object(), status);
  if (!added && last->second == status) return;
  last->second = status;
  PrintLine("Job \"" + job->GetAssocName() + "\": status " + std::to_string(status));
}

void CTerminalProfileWindow::PrintLine(const std::string& line) {
  if (!m_bShown || !m_pOutput) return;
  std::fprintf(m_pOutput, "%s\n", line.c_str());
  // Flushed line by line, so that output to a pipe or file shows up at once instead of waiting for
  // a full buffer.
  std::fflush(m_pOutput);
}
