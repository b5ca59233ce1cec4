/*
 * Gives a message its answer buttons, each with a caption, a value to hand out and an object to
 * tell of a press. A press becomes a call on that object with the button itself as the argument,
 * and the receiving side can get the button back, checked, through PressedButton. Captions are
 * looked up by key each time they are asked for.
 */
#include "messages/UserMessageButtons.h"

#include "framework/core/Invoke.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CUserMessageButton)
QV_REGISTER_METHOD(CUserMessageButton, GetType)
QV_REGISTER_METHOD(CUserMessageButton, ToString)
QV_REGISTER_METHOD(CUserMessageButton, ButtonPressed)
QV_REGISTER_METHOD(CUserMessageButton, GetInternalMethod)
QV_REGISTER_CLASS(CUserMessageButtons)

const DaValue& CUserMessageButton::GetOwnerValue() const {
  // An owner that is a button list is followed one step to the list's own owner; any other owner
  // is answered as it is.
  CFunc* owner = m_DaOwner.GetPtr();
  if (const auto* list =
          LiveCast<CUserMessageButtons>(owner))
    return list->m_DaOwner;
  return m_DaOwner;
}

std::string CUserMessageButton::AnsweredWarningText() const {
  // Only a key can name a text; any other value gives an empty one.
  return m_DaInternalMethod.IsKey() ? GetLocText(m_DaInternalMethod.GetKey()) : std::string();
}

void CUserMessageButton::MGetType(DaValueList&, DaValueList& out) { out.SetDef(m_nKind); }

void CUserMessageButton::MToString(DaValueList&, DaValueList& out) {
  // The caption key wins over the command key, and a fixed text stands in when both are null.
  const CID& key = m_CaptionID.IsNull() ? m_CommandID : m_CaptionID;
  const CSPtr text = NewStringObject(key.IsNull() ? std::string("unspec LID") : GetLocText(key));
  if (!text) {
    QV_GENERAL_ERROR("CUserMessageButton::MToString");
    return;
  }
  out.SetDef(DaValue(text));
}

void CUserMessageButton::MButtonPressed(DaValueList&, DaValueList&) {
  // The owner is held weakly, so it may be gone by now; the press then does nothing.
  const CSPtr owner = m_OwnerWPtr.Lock();
  if (!owner || owner->IsDestroyed()) return;
  // Keeps the button alive if the owner drops the list while handling the press.
  const CSPtr self(this);
  Invoke1(owner.Get(), M_ButtonPressed, PR_Button, DaValue(self));
}

// Null means either no parameter or an object that is no live button; the latter is reported under
// `place`. The pointer comes from `button`, so keep that value as long as the pointer is used.
const CUserMessageButton* PressedButton(const DaValueList& in, DaValue& button, const char* place) {
  if (!RequiredParameter(in, PR_Button, "PR_Button", button)) return nullptr;
  CFunc* object = button.GetPtr();
  const auto* pressed =
      LiveCast<CUserMessageButton>(object);
  if (!pressed) QV_GENERAL_ERROR(place);
  return pressed;
}

void CUserMessageButton::MGetInternalMethod(DaValueList&, DaValueList& out) {
  out.SetDef(m_DaInternalMethod);
}

CTTPtr<CUserMessageButton> CUserMessageButtons::FindButtonByType(const CID& command) const {
  for (Position position = GetHeadPosition(); position;) {
    // GetNext also moves the position on, so entries that are no live button are passed over
    // without ending the search. The first match wins.
    CFunc* item = GetNext(position).GetPtr();
    auto* button = LiveCast<CUserMessageButton>(item);
    if (button && button->m_CommandID == command) return CTTPtr<CUserMessageButton>(button);
  }
  return CTTPtr<CUserMessageButton>();
}
