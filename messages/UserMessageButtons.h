// The answer buttons of a user message: CUserMessageButton, one button, and
// CUserMessageButtons, a message's list of them in the order they were added.
// A press goes to the button's owner, the object that asked.
#pragma once

#include <cstdint>
#include <string>

#include "framework/containers/UnivList.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"

class CUserMessageButton : public CStdFunc {
  QV_DECLARE_CLASS(CUserMessageButton, CStdFunc)
 public:
  // The value the button belongs to: its m_DaOwner, or the owner of the list
  // m_DaOwner names; the message of the button, as a rule.
  const DaValue& GetOwnerValue() const;
  // The text of the warning an answer button answers (its value holds the
  // warning's key); empty for a button that carries none.
  std::string AnsweredWarningText() const;

  // -> "PR_Def": m_nKind.
  void MGetType(DaValueList& in, DaValueList& out);
  // -> "PR_Def": the caption's localised text, "unspec LID" without caption and command.
  void MToString(DaValueList& in, DaValueList& out);
  // Passes the press on to a live owner with "PR_Button" = this button.
  void MButtonPressed(DaValueList& in, DaValueList& out);
  // -> "PR_Def": m_DaInternalMethod.
  void MGetInternalMethod(DaValueList& in, DaValueList& out);

  // 0 an answer to the question, 1 a command for the window, 3 a link that
  // calls the page function m_DaInternalMethod names.
  int32_t m_nKind = 0;
  CWPtr m_OwnerWPtr;
  CID m_CommandID = NullCID;
  DaValue m_DaOwner;
  DaValue m_DaInternalMethod;
  CID m_CaptionID = NullCID;  // the null key: the caption is the command's text
};

// The live button a "M_ButtonPressed" names in "PR_Button", kept in `button`;
// null after the missing parameter's error or a General Error naming `place`.
const CUserMessageButton* PressedButton(const DaValueList& in, DaValue& button, const char* place);

class CUserMessageButtons : public CUnivList {
  QV_DECLARE_CLASS(CUserMessageButtons, CUnivList)
 public:
  // The first button whose command is the key; empty when there is none.
  CTTPtr<CUserMessageButton> FindButtonByType(const CID& command) const;

  DaValue m_DaOwner;  // a weak reference to the message the list belongs to
};
