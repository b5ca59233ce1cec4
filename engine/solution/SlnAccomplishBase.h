// CSlnAccomplishBase: a solution node that accomplishes one piece of work. It
// starts the work when it is pushed towards 4096, runs at 4095 and ends at
// 4096, then tells its parent through the method key the parent chose. It
// keeps the error of its work and can ask the user about it: a question
// message with answer buttons, whose press comes back as "M_ButtonPressed".
#pragma once

#include <cstdint>

#include "engine/solution/SlnBase.h"
#include "framework/errors/StdError.h"
#include "messages/UserMessage.h"

// Answer and button bits of a question.
inline constexpr int32_t kAnswerStop = 1;
inline constexpr int32_t kAnswerIgnore = 2;
inline constexpr int32_t kAnswerSkip = 4;
inline constexpr int32_t kAnswerRetry = 8;
inline constexpr int32_t kAnswerUpgradeAccount = 16;

// Button kinds.
inline constexpr int32_t kButtonAnswer = 0;
inline constexpr int32_t kButtonCommand = 1;
inline constexpr int32_t kButtonPageLink = 3;

class CSlnAccomplishBase : public CSlnBase {
  QV_DECLARE_CLASS(CSlnAccomplishBase, CSlnBase)
 public:
  // An empty question message to begin with.
  void PostConstruct() override;
  // Then the question and the error go.
  void DeactivateSolution() override;
  // Towards 4096: runs at 4095 and starts the work.
  void ContinueToTargetState() override;
  // Leaving 4095 tells the parent through m_DaMethodOnFinishedNotify.
  void OnPostStateChange(int32_t previousState) override;

  // In slot order.
  virtual void StartDoingImpl() = 0;
  // Retry starts the work again; any other answer ends it with what it has.
  virtual void OnUserAnswer(int32_t answer);

  // Asks the user about m_StdErrorPtr with the buttons of the answer bits and
  // hands the question up the tree; the answer arrives later.
  void QuestionMessageBox(int32_t buttons);
  const CTTPtr<CUserMessage>& QuestionMessage() const { return m_spQuestionMessage; }
  // A run that starts anew drops the question of the last one.
  void DropQuestion() { m_spQuestionMessage.Release(); }

  // "PR_Button": acts on the answer of the pressed button.
  void MButtonPressed(DaValueList& in, DaValueList& out);

  DaValue m_DaMethodOnFinishedNotify;  // a method key of the parent; null: no notice
  CTTPtr<CStdError> m_StdErrorPtr;     // the last run's error; none after success

 private:
  // Passes a stop or skip-all to the job above; false without one.
  bool ForwardToJob(const DaValue& button);
  // Opens the online backup service's page where the account is upgraded.
  void OpenAccountUpgradePage();

  CTTPtr<CUserMessage> m_spQuestionMessage;
};
