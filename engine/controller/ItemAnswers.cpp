// The user's answer to one of an item's warning questions.
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/Warnings.h"
#include "engine/solution/ItemJob.h"
#include "framework/core/Invoke.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessageButtons.h"
#include "settings/localisation/LocText.h"
#include "settings/model/SettingsKeys.h"

namespace {

// The note the job keeps of the answer.
const char* AnswerNoteKey(const CID& command) {
  if (command == COMMAND_STOP) return "msg_warning_stop_action";
  if (command == COMMAND_IGNORE) return "msg_warning_ignore_action";
  if (command == COMMAND_EXCLUDE) return "msg_warning_exclude_action";
  return nullptr;
}

}  // namespace

void CSlnDoItemSync::MButtonPressed(DaValueList& in, DaValueList&) {
  DaValue button;
  const CUserMessageButton* pressed = PressedButton(in, button, "CSlnDoItemSync::MButtonPressed");
  if (!pressed) return;
  const CSPtr self(this);
  const CID command = pressed->m_CommandID;
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  if (const char* note = AnswerNoteKey(command); note && job.Peek())
    job.Peek()->AddInformationMessage(GetLocText3(CID(note), GetLocText(CID("user_action")),
                                                  pressed->AnsweredWarningText(),
                                                  CreateFullPathBySuperTree()));
  if (command == COMMAND_STOP) {
    // Answered: the question goes now, not when the stop has closed the folders.
    qv::ClearImportantMessage(*this);
    if (job.Peek()) job.Peek()->Stop();
    return;
  }
  if (command == COMMAND_IGNORE || command == COMMAND_EXCLUDE) {
    qv::ClearImportantMessage(*this);
    if (command == COMMAND_EXCLUDE) qv::ExcludeItemFromSync(*this);
    // The analysis goes on where the question held it.
    if (m_CurrentState < kWinnerDecided) SetCurrentState(kWinnerDecided);
    if (m_TargetState >= kAnalysed) OnAnalysisDone();
    return;
  }
  if (command == COMMAND_IGNORE_ALL || command == COMMAND_EXCLUDE_ALL) {
    if (job.Peek()) Invoke1(&job.Peek()->Object(), M_ButtonPressed, PR_Button, button);
    return;
  }
  QV_CHECK(false);
}
