// The messages of a job's run: its activity lines and summary, the question
// when the folders differ too much, the stop with a reason, and the answers
// the user gives to the job's own questions.
#include <vector>

#include "engine/collection/CollectionAssociation.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/Warnings.h"
#include "engine/decisions/WinnerDecision.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/operations/OperationErrorRules.h"
#include "engine/run/ItemWalks.h"
#include "engine/solution/SessionStatistics.h"
#include "framework/core/Invoke.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/system/SystemLocale.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessage.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/localisation/LocText.h"

namespace {

// The levels rise from plain notes at 1000 to questions that want an answer at 6000.
constexpr int32_t kSeverityNote = 1000;
constexpr int32_t kSeverityActivity = 2000;
constexpr int32_t kSeverityInformation = 3000;
constexpr int32_t kSeverityQuestion = 6000;

// The key finds the warning's text and also travels with the Ignore and Stop buttons of the
// question.
constexpr CID warning_Difference("warning_Difference");

// The result may be empty: each caller checks it and reports the failure under its own place name.
CTTPtr<CUserMessage> NewMessage() {
  return CTTPtr<CUserMessage>(CreateObjectByClassKey(CUserMessage::ClassKey()));
}

// The text and the severity go in through the message's M_AddError method. A failure shows only as
// a pending error, which AddJobMessage checks for.
void SetText(CUserMessage& message, std::string_view text, int32_t severity) {
  Invoke2(&message, M_AddError, EATTR_MSG_TXT, DaValue(NewStringObject(text)), EATTR_SEVERITY,
          severity);
}

std::string Text(const char* key) { return GetLocText(CID(key)); }

}  // namespace

// True means the message was made, filled and listed without a pending error. The place names the
// calling method in the error reported when no message object can be made.
bool CSlnDoAssocSync::AddJobMessage(std::string_view text, int32_t severity, const char* place) {
  CTTPtr<CUserMessage> message = NewMessage();
  if (!message.Peek()) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  SetText(*message.Peek(), text, severity);
  if (HasPendingError()) return false;
  message.Peek()->m_Severity = severity;
  // The job's own notes stay for the user to read, whatever their severity.
  ListMessage(CSPtr(message.Peek()), true);
  return !HasPendingError();
}

// The two flags choose the words separately: analysing true with started false takes
// "msg_activity_finished" and fills it with the text of "activity_ANALYZING", the job word and the
// job's name.
void CSlnDoAssocSync::AddActivityMessage(bool analysing, bool started) {
  const std::string text =
      GetLocText3(CID(started ? "msg_activity_started" : "msg_activity_finished"),
                  Text(analysing ? "activity_ANALYZING" : "activity_EXECUTING"),
                  Text("activity_JOB"), GetAssocName());
  AddJobMessage(text, kSeverityActivity, "CSlnDoAssocSync::OnConditionCounterChanged");
}

bool CSlnDoAssocSync::CreateMessage(std::string_view text) {
  return AddJobMessage(text, kSeverityNote, "CSlnDoAssocSync::CreateMessage");
}

// The text must take the job's name as its one argument. The rest is RefuseRun's work: mark the
// session as refused, stop, then list the text.
void CSlnDoAssocSync::CreateErrorMessageAndStop(const CID& textKey) {
  RefuseRun(GetLocText1(textKey, GetAssocName()));
}

void CSlnDoAssocSync::RefuseRun(std::string_view text) {
  // The order matters: the waiting run is read before Stop can clear it, and the text is listed
  // after Stop.
  m_bLastSessionRefused = true;
  // A line that asked for a run while this one went on was told the job runs
  // once more when this run ends: the refusal's stop keeps that run waiting.
  const bool owed = HasSynchronisationWaiting();
  // A run whose folders had no session to close ends in the stop.
  Stop();
  // Above the activity lines: what a refused run says goes where errors go.
  AddJobMessage(text, kSeverityInformation, "CSlnDoAssocSync::RefuseRun");
  // The command is put back only if a run was waiting before the stop and the stop is still going
  // on. It does not depend on whether the message could be listed.
  if (m_bStopping && owed) m_PendingCommand = COMMAND_SYNCHRONIZE;
}

// Unlike RefuseRun this neither marks the session as refused nor stops anything; it only lists a
// line naming the first folder without a complete path.
void CSlnDoAssocSync::RefuseIncompleteRun() {
  CSyncTreeDoc* folder = GetFirstTreeWithoutPath();
  std::string shown;
  // A stand-by text takes the place of the name when no such folder is found or its view name
  // yields no text.
  if (!folder || !GetStringObjectText(DaValue(folder->GetViewName()), shown))
    shown = GetLocText(CID("empty_tree_name"));
  AddJobMessage(GetLocText2(CID("msg_folder_incomplete"), GetAssocName(), shown),
                kSeverityInformation, "CSlnDoAssocSync::RefuseIncompleteRun");
}

void CSlnDoAssocSync::CreateIgnoreSyncActionMessage() {
  CreateErrorMessageAndStop(CID("msg_ignore_sync_action"));
}

namespace {

// The counters in the user's digit grouping; false after reporting the
// failure of one.
template <size_t N>
bool FormatCounts(CFunc& statistics, const CID (&members)[N], std::string (&counts)[N]) {
  // The shared N makes the compiler refuse arrays of different lengths, and counts[i] belongs to
  // members[i]. The first failure ends the loop, so later texts stay empty and the caller must
  // drop them all.
  for (size_t i = 0; i < N; ++i) {
    if (const qv::HRESULT hr =
            FormatNumberGrouped(qv::run::Count(statistics, members[i]), counts[i]);
        qv::Failed(hr)) {
      AddHResultError(static_cast<uint32_t>(hr));
      return false;
    }
  }
  return true;
}

}  // namespace

// Lists up to two activity lines from the run's counters. Without statistics nothing is listed,
// and the second line follows only when the first one could be listed.
void CSlnDoAssocSync::CreateSummaryMessage() {
  constexpr const char* kPlace = "CSlnDoAssocSync::CreateSummaryMessage";
  CFunc* statistics = m_SessionStatisticsPtr.Get();
  if (!statistics) return;
  // The order here is the order of the text's arguments three to six, after the job word and the
  // job's name; moving an entry would put its number under the wrong word.
  const CID copies[] = {qv::run::kFilesProcessed, qv::run::kFilesCopied, qv::run::kBytesProcessed,
                        qv::run::kBytesCopied};
  std::string counts[4];
  if (!FormatCounts(*statistics, copies, counts)) return;
  const std::string text = GetLocText6(CID("msg_summary"), Text("activity_JOB"), GetAssocName(),
                                       counts[0], counts[1], counts[2], counts[3]);
  if (!AddJobMessage(text, kSeverityActivity, kPlace)) return;
  // What else the run did to the folders, and what it could not do.
  const CID changes[] = {qv::run::kItemsDeleted, qv::run::kConflicts, qv::run::kItemsFailed,
                         qv::run::kItemsLeftOut};
  std::string changeCounts[4];
  if (!FormatCounts(*statistics, changes, changeCounts)) return;
  AddJobMessage(GetLocText6(CID("msg_summary_changes"), Text("activity_JOB"), GetAssocName(),
                            changeCounts[0], changeCounts[1], changeCounts[2], changeCounts[3]),
                kSeverityActivity, kPlace);
}

// Both results are zero for a job without folders. Otherwise the walk adds up all child items and
// ends early on a pending error, keeping what it has. Five items counted give four, as the root is
// taken off; zero stays zero, since an unsigned step below it would wrap to a huge number. The
// changed count is not reduced.
void CSlnDoAssocSync::GetChangedItems(uint64_t& items, uint64_t& changed) {
  items = 0;
  changed = 0;
  if (!m_SuperTreesPtr) return;
  int64_t shown = 0, changes = 0;
  qv::run::ForEachChildItem(*this, "CSlnDoAssocSync::GetChangedItems", [&](CSlnDoItemSync& item) {
    qv::GetChangedItems(item, shown, changes);
    return !HasPendingError();
  });
  items = static_cast<uint64_t>(shown);
  changed = static_cast<uint64_t>(changes);
  // The job's root folder is no item of its own.
  if (items != 0) --items;
}

// Applies the user's rule for other warnings. False means that the run was stopped or that the
// line could not be listed; true lets the caller go on.
bool CSlnDoAssocSync::HandleTreeWarning(const std::string& warning) {
  const int32_t mode = GetManagementWarningMode(this, kWarningOther);
  if (mode == kHandlingStop) {
    AddInformationMessage(GetLocText3(CID("msg_warning_stop_action"), Text("warning_handling"),
                                      warning, GetAssocName()));
    // Set before Stop, as in RefuseRun, so that whatever the stop sets off already finds the
    // session marked as refused.
    m_bLastSessionRefused = true;
    Stop();
    return false;
  }
  // Someone who reads the messages sees the warning itself; a run that ends
  // at its first message notes the rule's decision and goes on.
  if (mode == kHandlingAsk && !CCollectionAssociation::StopsOnMessages(*this))
    return AddJobMessage(warning, kSeverityQuestion, "CSlnDoAssocSync::HandleTreeWarning");
  return AddInformationMessage(GetLocText3(CID("msg_warning_ignore_action"),
                                           Text("warning_handling"), warning, GetAssocName()));
}

// Returns 1 when the run must not go on by itself: it was stopped, the question is waiting for an
// answer, or the question could not be built. Returns 0 when it may go on.
int CSlnDoAssocSync::CreateSubstantialDifferenceWarning() {
  constexpr const char* kPlace = "CSlnDoAssocSync::CreateSubstantialDifferenceWarning";
  if (m_bDifferenceWarningChecked) return 0;
  // Set before anything is counted, so the check is made once: later calls return 0 at once,
  // whatever came of the first one.
  m_bDifferenceWarningChecked = 1;
  uint64_t items = 0, changed = 0;
  GetChangedItems(items, changed);
  // More than half must have changed. With ten items five changes pass and six warn; with seven
  // the half rounds down to three, so four warn. No items and no changes pass.
  if (changed <= items / 2) return 0;
  const std::string warning = GetLocText(warning_Difference);
  switch (GetManagementWarningMode(this, kWarningDifferences)) {
    case kHandlingStop:
      AddInformationMessage(GetLocText3(CID("msg_warning_stop_action"), Text("warning_handling"),
                                        warning, GetAssocName()));
      Stop();
      return 1;
    case kHandlingAsk: {
      CTTPtr<CUserMessage> question = NewMessage();
      if (!question.Peek()) {
        QV_GENERAL_ERROR(kPlace);
        return 1;
      }
      const std::string text = GetLocText2(CID("msg_warning_definition"), warning, GetAssocName());
      // The message is filled here and not through SetText because the warning's id has to go in
      // with the text and the severity.
      Invoke3(question.Peek(), M_AddError, EATTR_MSG_TXT, DaValue(NewStringObject(text)),
              EATTR_SEVERITY, kSeverityQuestion, EATTR_SYNC_ITEM_WARNING_ID,
              static_cast<int32_t>(kWarningDifferences));
      question.Peek()->m_Severity = kSeverityQuestion;
      CUserMessageButtons* buttons = question.Peek()->GetButtons().Peek();
      if (!buttons) {
        QV_GENERAL_ERROR(kPlace);
        return 1;
      }
      // Ignore and Stop carry the warning's key, and MButtonPressed ends the question in the same
      // branch for both.
      CUserMessage::AddButton(buttons, this, COMMAND_IGNORE, 0, DaValue(warning_Difference),
                              NullCID);
      CUserMessage::AddButton(buttons, this, COMMAND_STOP, 0, DaValue(warning_Difference), NullCID);
      CUserMessage::AddButton(buttons, this, COMMAND_SET_ERROR_HANDLING, 1, DaValue(), NullCID);
      CUserMessage::AddButton(buttons, this, COMMAND_MESSAGES_INFO, 1, DaValue(),
                              CID("warning_online_help"));
      // Kept before the question is shown, because MButtonPressed withdraws the message through
      // this member once an answer comes.
      m_SubstantialDifferenceWarningPtr = CSPtr(question.Peek());
      AddUserMessage(CSPtr(question.Peek()), 0);
      return 1;
    }
    // Nobody is there to be asked under either rule, and a retry would not change the count, so
    // both note the decision and let the run go on.
    case kHandlingSkip:
    case kHandlingAutomaticRetry:
      AddInformationMessage(GetLocText3(CID("msg_warning_ignore_action"), Text("warning_handling"),
                                        warning, GetAssocName()));
      return 0;
    default:
      return 0;
  }
}

namespace {

// The messages a view shows, taken before any of them is answered.
std::vector<CSPtr> MessagesOf(const CSPtr& view) {
  // Pressing a button may change the map being walked, so the messages are gathered in a list of
  // their own first. Empty entries are left out, and a view of another type gives an empty list.
  std::vector<CSPtr> messages;
  auto* order = dynamic_cast<CUserMessagesOrderMap*>(view.Get());
  if (!order) return messages;
  for (Position at = order->GetFirstPosition(); at;)
    if (CFunc* message = order->GetNextValue(at).GetPtr()) messages.emplace_back(message);
  return messages;
}

// Meant for the three "all" commands alone: whatever is neither ignore-all nor skip-all comes out
// as COMMAND_EXCLUDE, so the caller has to test the command first.
CID WithoutAll(const CID& command) {
  if (command == COMMAND_IGNORE_ALL) return COMMAND_IGNORE;
  if (command == COMMAND_SKIP_ALL) return COMMAND_SKIP;
  return COMMAND_EXCLUDE;
}

}  // namespace

// Carries out the answer to a button. A single answer settles the difference question and then
// stops the run or moves it on; an "all" answer is passed to every listed message that offers the
// matching single button.
void CSlnDoAssocSync::MButtonPressed(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "CSlnDoAssocSync::MButtonPressed";
  DaValue pressed;
  if (!RequiredParameter(in, PR_Button, "PR_Button", pressed)) return;
  auto* button = dynamic_cast<CUserMessageButton*>(pressed.GetPtr());
  if (!button) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Holds the job until the method returns, since the calls below may let go of other references
  // to it.
  const CSPtr self(this);
  const CID command = button->m_CommandID;
  if (command == COMMAND_STOP || command == COMMAND_IGNORE || command == COMMAND_EXCLUDE) {
    // Ignore and Exclude share the "ignore" wording; only Stop has its own.
    const std::string text = GetLocText3(
        CID(command == COMMAND_STOP ? "msg_warning_stop_action" : "msg_warning_ignore_action"),
        Text("user_action"), button->AnsweredWarningText(), GetAssocName());
    // When the answer cannot be noted, the question stays where it is and the run is neither
    // stopped nor moved on.
    if (!AddJobMessage(text, kSeverityInformation, kPlace)) return;
    // The question goes before the run moves, so it no longer stands there answered while the next
    // stage begins.
    WithdrawMessage(m_SubstantialDifferenceWarningPtr.Get());
    m_SubstantialDifferenceWarningPtr.Release();
    if (command == COMMAND_STOP)
      Stop();
    else
      HandleStageChanges();
  } else if (command == COMMAND_IGNORE_ALL || command == COMMAND_SKIP_ALL ||
             command == COMMAND_EXCLUDE_ALL) {
    const CID each = WithoutAll(command);
    // The information messages are answered before the important ones, and the first pending error
    // leaves the remaining messages unanswered.
    for (const CSPtr* view : {&m_InformationMessagesOrderPtr, &m_ImportantMessagesOrderPtr}) {
      for (const CSPtr& message : MessagesOf(*view)) {
        auto* answered = dynamic_cast<CUserMessage*>(message.Get());
        CUserMessageButtons* buttons = answered ? answered->GetButtons().Peek() : nullptr;
        const CTTPtr<CUserMessageButton> match =
            buttons ? buttons->FindButtonByType(each) : CTTPtr<CUserMessageButton>();
        if (match.Peek()) {
          // The press goes through the button's own method, so each message is answered just as if
          // the user had pressed it there. Messages without such a button are passed over.
          DaValueList press{M_ButtonPressed}, out;
          Invoke(match.Peek(), press, out);
        }
        if (HasPendingError()) return;
      }
    }
  } else {
    Stop();
  }
}
