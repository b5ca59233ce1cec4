/*
 * Turns the progress of the profile's jobs into trace lines and echoes the trace list to two
 * output streams. StartRunReport sets the streams and then follows the runner's jobs and the trace
 * list. A job's progress event adds a line to the trace list when its tenth has changed; the event
 * for a new trace entry prints that entry's text. Printing therefore has one path, whoever added
 * the entry.
 */
#include "app/RunReport.h"

#include "engine/job/Job.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/solution/RunProgress.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/system/SystemLocale.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "messages/TraceMessages.h"
#include "messages/UserMessage.h"
#include "platform/Text.h"

QV_REGISTER_CLASS(CRunReport)
QV_REGISTER_METHOD(CRunReport, OnProgressStateChanged)
QV_REGISTER_METHOD(CRunReport, OnNewTraceItem)

namespace {

constexpr int32_t kExecutionProgress = qv::IJob::kAttributeExecuting;
constexpr int64_t kProgressSeverity = 2000;

std::string Grouped(uint64_t value) {
  std::string text;
  // When the system's number format cannot be had, the plain digits are used, so the line is still
  // complete.
  if (qv::Failed(FormatNumberGrouped(static_cast<int64_t>(value), text)))
    text = std::to_string(value);
  return text;
}

template <typename Visit>
void ForEachJob(CSlnDoProfileSync& runner, Visit&& visit) {
  CTTPtr<CSyncProfileDoc> document(runner.GetProfileDoc());
  if (document.Peek()) ForEachElement<qv::IJob>(document, visit);
}

}  // namespace

void CRunReport::UnregisterObjectID() {
  Unfollow();
  CStdFunc::UnregisterObjectID();
}

void CRunReport::Follow(CSlnDoProfileSync& runner) {
  // Drops the earlier subscriptions first, while m_wpRunner still refers to the old runner; a
  // repeated call thus leaves no handlers on its jobs.
  Unfollow();
  m_wpRunner = CWPtr(&runner);
  ForEachJob(runner, [&](qv::IJob* job) {
    AddEventHandler(&job->Object(), M_OnProgressStateChanged, this);
  });
  if (CTraceMessages* trace = FindTraceMessages()) AddEventHandler(trace, M_OnNewTraceItem, this);
}

void CRunReport::Unfollow() {
  // The cast relies on Follow being the only place that sets m_wpRunner, from a CSlnDoProfileSync.
  // If the runner has gone, only the trace list's handler is removed.
  if (CFunc* runner = m_wpRunner.Get(); IsAliveObject(runner))
    ForEachJob(*static_cast<CSlnDoProfileSync*>(runner), [&](qv::IJob* job) {
      RemoveEventHandler(&job->Object(), M_OnProgressStateChanged, this);
    });
  if (CTraceMessages* trace = FindTraceMessages())
    RemoveEventHandler(trace, M_OnNewTraceItem, this);
  m_wpRunner.Release();
}

void CRunReport::MOnProgressStateChanged(DaValueList& in, DaValueList&) {
  CFunc* sender = in.LookupByKey(PR_Sender).GetPtr();
  qv::IJob* job = qv::LiveJob(sender);
  int32_t percent = 0;
  // Only the copies and deletions have bytes to count.
  if (!job || job->GetStatusAttribute(kExecutionProgress) == 0 || job->TotalBytes() == 0 ||
      !job->GetProgressPercent(kExecutionProgress, percent))
    return;
  // Integer division: 37 and 39 both give 3, so the second adds no line, and 40 gives 4, which
  // does. A job's first event is logged whatever its tenth. The later test is for a difference,
  // not an increase, so a new run that falls from 10 to 0 is logged too.
  const int32_t tenth = percent / 10;
  const auto [last, added] = m_LastTenth.try_emplace(&job->Object(), tenth);
  if (!added) {
    if (tenth == last->second) return;
    last->second = tenth;
  }
  if (CTraceMessages* trace = FindTraceMessages())
    trace->AddMessage(kProgressSeverity, qv::RunProgressLine(*job));
}

void CRunReport::MOnNewTraceItem(DaValueList& in, DaValueList&) {
  CFunc* entry = in.LookupByKey(PR_Def).GetPtr();
  if (!IsAliveObject(entry)) return;
  std::string text;
  GetStringObjectText(InvokeGet(entry, M_GetMessageText), text);
  const auto* traced = dynamic_cast<const CTraceMessage*>(entry);
  // An entry that is not a CTraceMessage has no severity to test and goes to m_pLines.
  std::FILE* output =
      traced && traced->m_nSeverity >= CUserMessage::kSeverityInformation ? m_pWarnings : m_pLines;
  if (text.empty() || !output) return;
  std::fprintf(output, "%s\n", text.c_str());
  std::fflush(output);
}

namespace qv {

std::string RunProgressLine(IJob& job) {
  int32_t percent = 0;
  job.GetProgressPercent(kExecutionProgress, percent);
  const job::RunProgress& progress = job.ShownProgress();
  // The run sets its done bytes to the total at its end without a new sample.
  const int64_t left =
      job.DoneBytes() >= job.TotalBytes() ? 0 : progress.SecondsLeft(job.TotalBytes());
  return "Job \"" + PrintableText(job.GetAssocName()) + "\": " + std::to_string(percent) +
         "% done, " + Grouped(progress.ItemsDone()) + " of " + Grouped(progress.ItemsPlanned()) +
         " items, " + Grouped(job.DoneBytes()) + " of " + Grouped(job.TotalBytes()) + " bytes, " +
         Grouped(progress.BytesPerSecond()) + " bytes/s, " +
         (left == job::RunProgress::kUnknown ? std::string("time left unknown")
                                             : std::to_string(left) + " s left");
}

void StartRunReport() {
  CSlnDoProfileSync* runner = FindProfileRunner();
  // The report object is made only when there is a runner to follow.
  CRunReport* report = runner ? ObtainGlobalObject<CRunReport>() : nullptr;
  if (!report) return;
  // Set before following, so that the first entry to arrive already has a stream; with null
  // streams it would be dropped.
  report->SetOutputs(stdout, stderr);
  report->Follow(*runner);
}

}  // namespace qv
