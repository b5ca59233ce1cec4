// The profile window's status bar (the progress messages of every job), the
// selected job's progress bar and the data a run would delete or change in
// each of its folders.
#include "engine/documents/TreeDocuments.h"
#include "engine/job/Job.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/solution/RunProgress.h"
#include "engine/solution/SlnRoot.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageItems.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessagesOrderMap.h"
#include "platform/Format.h"
#include "settings/localisation/LocText.h"
#include "ui/profile/ProfileFrame.h"
#include "ui/profile/ProfileHandle.h"

// Gathers what the profile window shows about its jobs: one text joined from the live progress
// messages of the profile's jobs and, for the selected job, its state, percentage, expected time
// and data sizes per folder. ProgressState is the shared decision: the state it picks settles
// whether a percentage or a time is asked for at all. The percentage and time getters leave `out`
// unset when there is nothing to show, whereas the refresh methods push their result to the frame
// or the page.
QV_REGISTER_METHOD(CProfileHandle, RefreshStatusBar)
QV_REGISTER_METHOD(CProfileHandle, GetProgressState)
QV_REGISTER_METHOD(CProfileHandle, GetProgressPercent)
QV_REGISTER_METHOD(CProfileHandle, GetProgressExpectedTime)
QV_REGISTER_METHOD(CProfileHandle, OnProgressStateChanged)
QV_REGISTER_METHOD(CProfileHandle, RefreshProgressBar)
QV_REGISTER_METHOD(CProfileHandle, GetDeletedDataInfo)
QV_REGISTER_METHOD(CProfileHandle, GetChangedDataInfo)

namespace {

constexpr char kPlace[] = "ProfileWindow: CProfileHandle::UpdateStatusBar";

// These numbers leave this code, as the result of MGetProgressState and as an argument of
// ExtUpdateProgressBar, so renumbering them changes what the receivers see.
constexpr int32_t kStatePaused = 4;
constexpr int32_t kStateAnalysing = 1;
constexpr int32_t kStateSynchronising = 3;
constexpr int32_t kStateRunning = 2;
constexpr int32_t kStateIdle = 0;
// An index for GetStatusAttribute, not a state; that kStateSynchronising is also 3 has no meaning.
constexpr int32_t kAttributeRunning = 3;

// Without a solution root nothing counts as paused.
bool IsPaused() {
  CSlnRoot* root = CSlnRoot::Find();
  return root && root->IsProfilePaused() != 0;
}

}  // namespace

namespace qv {

// Picks the largest unit that fits and cuts, rather than rounds, to one decimal: 1536 gives 1536 /
// 1024 = 1 and 512 * 10 / 1024 = 5, so "1.5 kB", and 2047 gives "1.9 kB". Zero gives an empty
// text, not "0 B".
std::string SizeWithUnit(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB"};
  if (bytes == 0) return {};
  size_t unit = 0;
  // The loop runs through all units, so the last threshold reached wins. TB is the ceiling, and
  // larger sizes just get a longer whole part.
  for (size_t n = 1; n < std::size(kUnits); ++n)
    if (bytes >= (uint64_t{1} << (10 * n))) unit = n;
  if (unit == 0) return std::to_string(bytes) + " B";
  // The remainder is below 2^40 at most, so multiplying it by ten cannot overflow 64 bits.
  const uint64_t divisor = uint64_t{1} << (10 * unit);
  return Concatenated(std::to_string(bytes / divisor), ".",
                      std::to_string(bytes % divisor * 10 / divisor), " ", kUnits[unit]);
}

// Shows at most two units and drops the rest: 59 gives "59 s", 125 gives "2 min 5 s" and 3725
// gives "1 h 2 min", without its 5 seconds.
std::string DurationText(int64_t seconds) {
  if (seconds < 60) return Concatenated(std::to_string(seconds), " s");
  if (seconds < 3600)
    return Concatenated(std::to_string(seconds / 60), " min ", std::to_string(seconds % 60), " s");
  return Concatenated(std::to_string(seconds / 3600), " h ", std::to_string(seconds % 3600 / 60), " min");
}

}  // namespace qv

// The order of the tests is the ranking. A pause hides whatever the job is doing, and analysing
// and executing are tested before the general running attribute, so that the more specific state
// is reported when several are set.
int32_t CProfileHandle::ProgressState(CSlnDoAssocSync& job) const {
  if (IsPaused()) return kStatePaused;
  if (job.GetStatusAttribute(qv::IJob::kAttributeAnalysing) != 0) return kStateAnalysing;
  if (job.GetStatusAttribute(qv::IJob::kAttributeExecuting) != 0) return kStateSynchronising;
  if (job.GetStatusAttribute(kAttributeRunning) != 0) return kStateRunning;
  return kStateIdle;
}

// Joins the live messages of all jobs with "; " and hands the frame one text. With no messages the
// text is empty, which clears what the bar showed before; after a failure the bar keeps its old
// text.
void CProfileHandle::UpdateStatusBar() {
  CSlnDoProfileSync* runner = Runner();
  if (!runner) return;
  std::string text;
  bool failed = false;
  bool more = false;
  // Whether the walk goes on after this message.
  const auto take = [&](const DaValue& message) {
    // The limit is tested before a message is added, so messages are never cut and the last one
    // may carry the text past the limit. It also means that `more` is set only when a further live
    // message really exists.
    if (text.size() >= kStatusBarTextLimit) {
      more = true;
      return false;
    }
    // The view holds its messages weakly: the message's own text, not the
    // weak reference's.
    std::string line;
    if (!message.IsObject() || !GetStringObjectText(InvokeGet(message.GetPtr(), M_GetMessageText), line)) {
      failed = true;
      return false;
    }
    text += (text.empty() ? "" : "; ") + line;
    return true;
  };
  CTTPtr<CSyncProfileDoc> document(runner->GetProfileDoc());
  if (document.Peek()) {
    // The callback returns nothing and so cannot end the walk itself; once a message failed or the
    // text is full, the remaining jobs are passed over by the first test.
    ForEachElement<qv::IJob>(document, [&](qv::IJob* job) {
      if (failed || more) return;
      auto* view =
          dynamic_cast<CUserMessagesOrderMap*>(job->Controller().m_ProgressMessagesOrderPtr.Get());
      if (!IsAliveObject(view)) return;
      for (Position position = view->GetFirstPosition(); position;) {
        const DaValue& message = view->GetNextValue(position);
        // Messages whose object is gone are skipped here, before `take`, which would treat them as
        // a failure and give up the whole text.
        if (LiveObjectOf(message) && !take(message)) return;
      }
    });
  }
  if (failed) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (more) text += "; \u2026";
  if (auto* frame = dynamic_cast<CProfileFrame*>(Frame())) frame->SetMessageBarText(text);
}

void CProfileHandle::MRefreshStatusBar(DaValueList&, DaValueList&) { UpdateStatusBar(); }

void CProfileHandle::MGetProgressState(DaValueList&, DaValueList& out) {
  CSlnDoAssocSync* job = SelectedJob();
  // Unlike the percentage and the time, the state has an answer without a job too: idle.
  out.SetDef(DaValue(int64_t{job ? ProgressState(*job) : kStateIdle}));
}

// Only analysing and synchronising have a percentage; in other states, or when the job cannot tell
// one, `out` stays unset, which differs from a reported 0.
void CProfileHandle::MGetProgressPercent(DaValueList&, DaValueList& out) {
  CSlnDoAssocSync* job = SelectedJob();
  if (!job || IsPaused()) return;
  const int32_t state = ProgressState(*job);
  if (state != kStateAnalysing && state != kStateSynchronising) return;
  int32_t percent = 0;
  if (job->GetProgressPercent(state == kStateAnalysing ? 4 : 5, percent))
    out.SetDef(DaValue(int64_t{percent}));
}

void CProfileHandle::MGetProgressExpectedTime(DaValueList&, DaValueList& out) {
  CSlnDoAssocSync* job = SelectedJob();
  // A paused job gets no time either, because ProgressState ranks the pause above synchronising.
  if (!job || ProgressState(*job) != kStateSynchronising) return;
  const qv::job::RunProgress& progress = job->ShownProgress();
  const int64_t left = progress.SecondsLeft(job->TotalBytes());
  if (left == qv::job::RunProgress::kUnknown) return;
  out.SetDef(NewStringObject(GetLocText2(CID("progress_time_left"), qv::DurationText(left),
                                         qv::SizeWithUnit(progress.BytesPerSecond()))));
}

void CProfileHandle::MOnProgressStateChanged(DaValueList&, DaValueList&) {
  if (m_spProgressBarObserver.Peek()) m_spProgressBarObserver->Restart();
}

// Pushes state and percentage together. Paused, running and idle are sent with 0 percent, but an
// analysing or synchronising job that has no percentage yet sends nothing, so the page keeps what
// it last received.
void CProfileHandle::MRefreshProgressBar(DaValueList&, DaValueList&) {
  CSlnDoAssocSync* job = Showing() ? SelectedJob() : nullptr;
  if (!job) return;
  const int32_t state = ProgressState(*job);
  int32_t percent = 0;
  if (state == kStateAnalysing || state == kStateSynchronising) {
    if (!job->GetProgressPercent(state == kStateAnalysing ? 4 : 5, percent)) return;
  }
  // The taskbar has no progress on this desktop: the page's bar is all.
  NotifyPage("ExtUpdateProgressBar", {DaValue(CID(CThreadGlobals::Instance().FuncToID(job))),
                                          DaValue(int64_t{state}), DaValue(int64_t{percent})});
}

// Searches the selected job's folders for the one that contains this very tree object, compared by
// address. Null when the tree is not alive, the job has no folders or none of them holds it.
CSyncSuperTreeDoc* CProfileHandle::FolderHoldingTree(CSlnDoAssocSync& job, const CFunc* tree) {
  CTTPtr<CUnivOrderedMap> folders(job.m_SuperTreesPtr.Get());
  if (!IsAliveObject(tree) || !folders.Peek()) return nullptr;
  for (Position position = folders->GetFirstPosition(); position;) {
    auto* folder = dynamic_cast<CSyncSuperTreeDoc*>(folders->GetNextValue(position).GetPtr());
    if (!folder) continue;
    for (Position inner = folder->GetFirstPosition(); inner;)
      if (folder->GetNextValue(inner).GetPtr() == tree) return folder;
  }
  return nullptr;
}

// Accepts the tree's identifier as a key or as hexadecimal text. The identifier names a tree,
// while the statistics are kept under the folder's m_cidTreeID, hence the detour through
// FolderHoldingTree. An unknown tree, or one outside the selected job, gives an empty value; a
// size of zero gives an empty text.
DaValue CProfileHandle::FormatSizeWithUnit(const DaValue& given, int32_t kind) {
  CID id = given.IsKey() ? given.GetKey() : NullCID;
  std::string text;
  if (GetStringObjectText(given, text)) id = HexStrToID(text, true);
  CSlnDoAssocSync* job = Showing() ? SelectedJob() : nullptr;
  if (id.IsNull() || !job) return DaValue();
  CSyncSuperTreeDoc* folder =
      FolderHoldingTree(*job, CThreadGlobals::Instance().IDToFunc(id.Bytes()).Get());
  if (!folder) return DaValue();
  return NewStringObject(
      qv::SizeWithUnit(job->GetSuperTreeStatisticsValue(folder->m_cidTreeID, kind)));
}

// The number passed on selects the statistic: 2 here, 1 for the changed data below.
void CProfileHandle::MGetDeletedDataInfo(DaValueList& in, DaValueList& out) {
  DaValue id;
  if (RequiredDef(in, id)) out.SetDef(FormatSizeWithUnit(id, 2));
}

void CProfileHandle::MGetChangedDataInfo(DaValueList& in, DaValueList& out) {
  DaValue id;
  if (RequiredDef(in, id)) out.SetDef(FormatSizeWithUnit(id, 1));
}
