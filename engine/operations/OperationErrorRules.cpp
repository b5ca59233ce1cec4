/*
 * Decides what a failed operation does next. HandleOperationError maps the task's result to an
 * error group, finds that group's rule in the job's settings and applies its mode: stop the job,
 * ask, skip the item or retry on a schedule. Where no rule can be read it asks with Retry as the
 * only button. The user's answer comes back through OnUserAnswer, which ends the operation or
 * starts it again. m_bRetryPending ties the scheduler entry to the operation, so a Skip or Retry
 * answer cancels that entry first. The warning lookups read the same settings for the same two
 * kinds of run.
 */
#include "engine/operations/OperationErrorRules.h"

#include <string>

#include "engine/operations/UnattendedRuns.h"
#include "engine/solution/ItemJob.h"
#include "engine/solution/SlnOperations.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/GeneralError.h"
#include "framework/system/SystemTexts.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/Scheduler.h"
#include "framework/values/StringObjects.h"
#include "messages/ErrorGroups.h"
#include "messages/MessageKeys.h"
#include "platform/Format.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/CVRTOptionNode.h"
#include "settings/options/IntOptionNode.h"

namespace {

constexpr int32_t kGroupCount = 17;
constexpr int32_t kUnlimitedRetries = -1;
constexpr uint64_t kFileTimeUnitsPerSecond = 10'000'000;
// Buttons of the questions.
constexpr int32_t kRetryOnly = kAnswerRetry;
constexpr int32_t kSkipAndRetry = kAnswerSkip | kAnswerRetry;
constexpr int32_t kSkipRetryAndUpgrade = kSkipAndRetry | kAnswerUpgradeAccount;

// Settings that are gone or destroyed are reported under the caller's place; the caller then goes
// on as if the job had no rule.
CAssociationSettings* LiveSettingsOf(qv::IItemJob* job, const char* place) {
  CAssociationSettings* settings = job->Settings();
  if (settings && !settings->IsDestroyed()) return settings;
  QV_GENERAL_ERROR(place);
  return nullptr;
}

bool IsLiveJob(qv::IItemJob* job) { return job && !job->Object().IsDestroyed(); }

// Takes a null node and gives an empty pointer for it, as for a name that no child has.
COptionNodePtr ChildNamed(COptionNode* node, const std::string& name) {
  if (!node) return COptionNodePtr();
  for (const COptionNodePtr& child : node->ChildNodes())
    if (child.Peek() && child.Peek()->NameText() == name) return child;
  return COptionNodePtr();
}

// The fallback stands in for a missing node only; a stored 0 is returned as 0.
int64_t IntOption(const CTTPtr<CCVRTOptionNode>& node, int64_t fallback) {
  return node.Peek() ? node.Peek()->IntValue() : fallback;
}

int64_t IntOption(const CTTPtr<CIntOptionNode>& node, int64_t fallback) {
  return node.Peek() ? node.Peek()->IntValue() : fallback;
}

// "<action> of <who>: <what failed>", the note of a rule or an answer.
std::string HandlingNote(const char* actionKey, const char* whoKey, const std::string& what) {
  return GetLocText2(CID(actionKey), GetLocText(CID(whoKey)), what);
}

// Looked up at each use, so no pointer to the scheduler is kept between calls. Callers must expect
// null.
CScheduler* FindScheduler() {
  CFunc* found = LookupGlobalObject(CScheduler::ClassKey()).GetPtr();
  return LiveCast<CScheduler>(found);
}

}  // namespace

// On false the value is left untouched, so the caller's preset stays in force.
bool RuleNodeValue(const COptionNodePtr& rule, int64_t& value) {
  const auto* node = dynamic_cast<const CIntOptionNode*>(rule.Peek());
  if (!node || node->IsDestroyed()) return false;
  value = node->IntValue();
  return true;
}

// Walks from ErrorList to the group's node and on to its child for the kind of run: group 3 in an
// automatic run ends at error_group_3, then "aut".
COptionNodePtr GetManagementError(qv::IItemJob* job, int32_t group) {
  constexpr const char* kPlace = "GetManagementError";
  if (!IsLiveJob(job)) return COptionNodePtr();
  const char* run = job->IsAutomaticRun() ? "aut" : "man";
  CAssociationSettings* settings = LiveSettingsOf(job, kPlace);
  if (!settings) return COptionNodePtr();
  COptionNode* errorList = settings->ErrorList.Peek();
  if (!errorList) {
    QV_GENERAL_ERROR(kPlace);
    return COptionNodePtr();
  }
  // Valid groups are 0 to 16. Group 16 looks for error_group_16, while 17 or -1 falls back to
  // error_group_0.
  const int32_t number = group >= 0 && group < kGroupCount ? group : 0;
  COptionNodePtr groupNode = ChildNamed(errorList, qv::Format("%s_%d", "error_group", number));
  // A group without a node of its own uses the rules of group 0, this time through the settings
  // member and not by a search of the children.
  if (!groupNode.Peek()) groupNode = COptionNodePtr(settings->error_group_0.Peek());
  if (!groupNode.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return COptionNodePtr();
  }
  // A missing "man" or "aut" child gives an empty pointer without an error report; the failure
  // then leads to the Retry-only question.
  return ChildNamed(groupNode.Peek(), run);
}

COptionNodePtr GetManagementWarning(qv::IItemJob* job, int32_t kind) {
  if (!IsLiveJob(job)) return COptionNodePtr();
  const bool automatic = job->IsAutomaticRun();
  CAssociationSettings* settings = LiveSettingsOf(job, "GetManagementWarning");
  if (!settings) return COptionNodePtr();
  switch (kind) {
    case kWarningImportantFile:
      return automatic ? settings->warning_aut_important_file
                       : settings->warning_man_important_file;
    case kWarningDeletion:
      return automatic ? settings->warning_aut_deletion_file : settings->warning_man_deletion_file;
    case kWarningDifferences:
      return automatic ? settings->warning_aut_difference_file
                       : settings->warning_man_difference_file;
    case kWarningOther:
      return automatic ? settings->warning_aut_other : settings->warning_man_other;
    default:
      return COptionNodePtr();
  }
}

// A missing rule and a stored 0 look the same here; a caller that must tell them apart needs
// GetManagementWarning.
int32_t GetManagementWarningMode(qv::IItemJob* job, int32_t kind) {
  int64_t mode = 0;
  return RuleNodeValue(GetManagementWarning(job, kind), mode) ? static_cast<int32_t>(mode) : 0;
}

// Returns 1 when a rule's mode was applied, and 0 when the failure fell through to the question
// with Retry alone.
int CSlnSystemOperation::HandleOperationError(const CBackgroundTask& task, int32_t buttonFlag) {
  int32_t mode = 0;
  if (GetErrorHandlingMode(task, mode) && ApplyErrorHandlingMode(task, mode, buttonFlag) == 1)
    return 1;
  // No job or no rule: the user decides, and only Retry moves on.
  if (AddOperationErrorMessage(task)) QuestionMessageBox(kRetryOnly);
  return 0;
}

bool CSlnSystemOperation::GetErrorHandlingMode(const CBackgroundTask& task, int32_t& mode) {
  mode = 0;
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  if (!job.Peek()) return false;
  const int32_t group = GetErrorGroupByCode(static_cast<uint32_t>(task.Result()));
  int64_t value = 0;
  if (!RuleNodeValue(GetManagementError(job.Peek(), group), value)) return false;
  mode = static_cast<int32_t>(value);
  return true;
}

int CSlnSystemOperation::ApplyErrorHandlingMode(const CBackgroundTask& task, int32_t mode,
                                                int32_t buttonFlag) {
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  if (!job.Peek()) return 0;
  // Holds a reference for the whole call, since stopping the job or changing the state may drop
  // others.
  const CSPtr self(this);
  // A hand-edited rule outside the offered modes asks: the user still decides.
  if (mode < kHandlingStop || mode > kHandlingAutomaticRetry) mode = kHandlingAsk;
  // A run that ends at its first question or retry would end for one item:
  // the item fails alone, and the others go on.
  if (mode != kHandlingStop && qv::StopsOnMessages(*job.Peek()))
    mode = kHandlingSkip;
  // In a run that stops on messages, modes 1 and 3 and an unknown 7 all arrive here as 2, so
  // neither the question nor the retry below is reached.
  switch (mode) {
    case kHandlingStop:
      AddErrorLogLine(
          task, HandlingNote("msg_error_stop_action", "error_handling", GetErrorDescription()));
      MarkItemError();
      // The job's stop ends this operation.
      if (qv::IItemJob* stopped = job.Peek()) stopped->Stop();
      return 1;
    case kHandlingAsk:
      // A buttonFlag of 1 offers Skip and Retry; any other value adds the account upgrade.
      if (AddOperationErrorMessage(task))
        QuestionMessageBox(buttonFlag == 1 ? kSkipAndRetry : kSkipRetryAndUpgrade);
      return 1;
    case kHandlingSkip:
      AddErrorLogLine(
          task, HandlingNote("msg_error_skip_action", "error_handling", GetErrorDescription()));
      // The item is marked as failed before the state turns done, so done here does not mean
      // success.
      MarkItemError();
      SetCurrentState(kOperationDone);
      return 1;
    // Only the automatic retry gets here, as other values were turned into ask above. The question
    // is put even while a retry is pending, so that the user can skip the item or retry sooner.
    default: {
      int32_t wait = 0;
      // Scheduled before the message is built, because the message has to carry the wait that this
      // call works out.
      const bool scheduled = ScheduleAutoRetry(wait);
      if (AddOperationErrorMessage(task)) {
        // Only a retry that is really pending softens the severity and adds the wait in seconds.
        // Once the retries are used up, the message stays an operation error and the user has to
        // answer.
        if (scheduled && m_StdErrorPtr.Peek()) {
          m_StdErrorPtr.Peek()->LSet(EATTR_SEVERITY, DaValue(kSeverityActionDone));
          m_StdErrorPtr.Peek()->LSet(EATTR_AUTOMATIC_RETRY_TXT, DaValue(wait));
        }
        QuestionMessageBox(kSkipAndRetry);
      }
      return 1;
    }
  }
}

// Builds the error object from the task's result and sends it M_AddError. On false m_StdErrorPtr
// still holds the earlier error, and callers put no question.
bool CSlnSystemOperation::AddOperationErrorMessage(const CBackgroundTask& task) {
  CTTPtr<CStdError> error(CreateObjectByClassKey(CStdError::ClassKey()));
  if (!error.Peek()) return false;
  const auto result = static_cast<uint32_t>(task.Result());
  const std::string description = GetErrorDescription();
  DaValueList attributes{EATTR_CODE, E_HRESULT, EATTR_HRESULT, DaValue(result)};
  attributes.AddPair(EATTR_SYNC_ITEM_GROUP_ERROR_ID, DaValue(GetErrorGroupByCode(result)));
  if (!task.Message().empty())
    attributes.AddPair(EATTR_SYNC_ITEM_MSG, DaValue(NewStringObject(task.Message())));
  if (!task.Label().empty())
    attributes.AddPair(EATTR_PLACE_CTX_STR, DaValue(NewStringObject(task.Label())));
  attributes.AddPair(EATTR_MSG_DESC, DaValue(NewStringObject(description)));
  // The system text is that of the low 16 bits: 0x80070005 gives 5, access denied, placed between
  // the description and the task's label.
  attributes.AddPair(
      EATTR_MSG_TXT,
      DaValue(NewStringObject(qv::Format("%s, %s, %s", description.c_str(),
                                         FormatSystemErrorText(result & 0xFFFF, false).c_str(),
                                         task.Label().c_str()))));
  if (const std::string source = GetSyncItemDefinition(); !source.empty())
    attributes.AddPair(EATTR_SRC_FILENAME, DaValue(NewStringObject(source)));
  if (const std::string destination = GetDestinationDefinition(); !destination.empty())
    attributes.AddPair(EATTR_DST_FILENAME, DaValue(NewStringObject(destination)));
  attributes.AddPair(EATTR_SEVERITY, DaValue(kSeverityOperationError));
  // The message closes the list, after the pairs of attributes and values that belong to it.
  attributes.Add(M_AddError);
  InvokeNoResult(error.Peek(), attributes);
  AddErrorPositionMessageToCtx(error.Peek());
  if (HasPendingError()) return false;
  // Kept only when complete: the automatic retry adds its wait to this object, and OnUserAnswer
  // reads the description from it.
  m_StdErrorPtr = error;
  return true;
}

bool CSlnSystemOperation::ScheduleAutoRetry(int32_t& waitSeconds) {
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  CAssociationSettings* settings = job.Peek() ? job.Peek()->Settings() : nullptr;
  if (!settings) return false;
  const int64_t limit = IntOption(settings->quantity_retry, 3);
  // With a limit of 3, counts 0, 1 and 2 pass and 3 is refused; a limit of 0 allows no retry, and
  // -1 sets no end.
  if (limit != kUnlimitedRetries && m_nRetryCount >= limit) return false;
  CScheduler* scheduler = FindScheduler();
  if (!scheduler) return false;
  const int64_t wait = IntOption(settings->wait_before_retry, 60);
  // A wait of zero or less becomes one second, so a retry is never scheduled without a delay.
  waitSeconds = wait <= 0 ? 1 : static_cast<int32_t>(wait);
  // Counted when scheduled, not when run: CancelAutoRetry does not take it back.
  ++m_nRetryCount;
  // The scheduler takes the delay in units of 100 nanoseconds, so 60 seconds become 600,000,000.
  // The flag follows its answer, and a refused entry leaves nothing pending.
  m_bRetryPending =
      scheduler->SetEntry(this, M_AutoRetryScheduleEvent,
                          static_cast<uint64_t>(waitSeconds) * kFileTimeUnitsPerSecond, 0)
          ? 1
          : 0;
  return m_bRetryPending != 0;
}

// The flag is cleared even when no scheduler is found, and a second call does nothing.
void CSlnSystemOperation::CancelAutoRetry() {
  if (m_bRetryPending) {
    if (CScheduler* scheduler = FindScheduler())
      scheduler->RemoveEntry(this, M_AutoRetryScheduleEvent);
  }
  m_bRetryPending = 0;
}

void CSlnSystemOperation::OnUserAnswer(int32_t answer) {
  const CSPtr self(this);
  // The answer is compared as a whole, not tested bit by bit, so it must be a single button and
  // not a set of them.
  if (answer == kAnswerSkip) {
    const DaValue description =
        m_StdErrorPtr.Peek() ? m_StdErrorPtr.Peek()->GetMember(EATTR_MSG_DESC) : DaValue();
    std::string text;
    // Without a stored error or a readable description only the note is left out; the skip itself
    // goes on.
    if (description.IsNotNull() && GetStringObjectText(description, text))
      AddHandlingNote(HandlingNote("msg_error_skip_action", "user_action", text));
    // The entry has to go before the operation ends, or its event could still reach an operation
    // the user has skipped.
    CancelAutoRetry();
    MarkItemError();
    // Where the flag asks for it, the skipped item's full size is added, so the progress moves on
    // as if the item had been handled.
    if (m_bCountProgressOnSkip) AddProgressBytes(GetProgressSize());
    SetCurrentState(kOperationDone);
    return;
  }
  if (answer == kAnswerRetry) {
    // The pending automatic retry is replaced by this one, not re-armed: the
    // operation never runs twice at once and no retry is counted.
    CancelAutoRetry();
    // While a run is still under way the answer starts nothing; it has only cancelled the
    // scheduled entry.
    if (IsIdleBetweenRuns()) StartDoingImpl();
    return;
  }
  // Answers other than Skip and Retry end the operation without marking the item as failed.
  SetCurrentState(kOperationDone);
}
