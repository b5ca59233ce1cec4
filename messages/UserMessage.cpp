/*
 * Implements a message as a map wrapped around an error object: the text methods mostly read one
 * attribute of that error and answer the null value when there is no error. Two map entries, the
 * item and the job, are mirrored into fields by the map's change hooks, so those hooks must stay
 * in step with the map. Selection runs from a message to its item, on to the item's children and
 * to their messages, which repeat the same step. The free functions number the inverting passes
 * and bracket large selection changes as one batch.
 */
#include "messages/UserMessage.h"

#include <vector>

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/system/SystemDesktop.h"
#include "framework/system/SystemTexts.h"
#include "framework/values/ShortDateTimeText.h"
#include "framework/values/StringObjects.h"
#include "messages/ErrorGroups.h"
#include "messages/MessageItems.h"
#include "messages/MessageKeys.h"
#include "platform/Format.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CUserMessage)
QV_REGISTER_MEMBER(CUserMessage, m_StdErrorPtr, CStrongMember, 0)
QV_REGISTER_MEMBER(CUserMessage, m_Severity, CInt32Member, 0)
QV_REGISTER_METHOD(CUserMessage, ToString)
QV_REGISTER_METHOD(CUserMessage, AddError)
QV_REGISTER_METHOD(CUserMessage, GetSeverity)
QV_REGISTER_METHOD(CUserMessage, GetMessageText)
QV_REGISTER_METHOD(CUserMessage, GetLinkID)
QV_REGISTER_METHOD(CUserMessage, GetMessageType)
QV_REGISTER_METHOD(CUserMessage, GetTimeStamp)
QV_REGISTER_METHOD(CUserMessage, GetMessageDesc)
QV_REGISTER_METHOD(CUserMessage, GetWarningDesc)
QV_REGISTER_METHOD(CUserMessage, GetGroupDesc)
QV_REGISTER_METHOD(CUserMessage, GetSystemErrorCode)
QV_REGISTER_METHOD(CUserMessage, GetSystemErrorDesc)
QV_REGISTER_METHOD(CUserMessage, GetErrorDesc)
QV_REGISTER_METHOD(CUserMessage, GetSrcItemDesc)
QV_REGISTER_METHOD(CUserMessage, GetDstItemDesc)
QV_REGISTER_METHOD(CUserMessage, GetCtxDesc)
QV_REGISTER_METHOD(CUserMessage, GetAutoRetryPeriod)
QV_REGISTER_METHOD(CUserMessage, OpenOnlineHelp)
QV_REGISTER_METHOD(CUserMessage, GetSelectedState)
QV_REGISTER_METHOD(CUserMessage, SetSelectedState)
QV_REGISTER_METHOD(CUserMessage, GetButtons)

namespace {

// These three texts belong to the warning numbers 0, 1 and 2, in this order.
constexpr CID warning_Questionable("warning_Questionable");
constexpr CID warning_Deleted("warning_Deleted");
constexpr CID warning_Difference("warning_Difference");

// When the string object cannot be made, the error is reported under `place` and `out` stays
// unset.
void AnswerText(DaValueList& out, const std::string& text, const char* place) {
  const CSPtr object = NewStringObject(text);
  if (object)
    out.SetDef(DaValue(object));
  else
    QV_GENERAL_ERROR(place);
}

}  // namespace

uint16_t NextSelectionPass() {
  static uint16_t s_nPass = 0;
  // After 65535 the counter wraps to 0 and is moved on to 1. Zero is the stamp of a message that
  // no pass has reached yet, so a pass numbered 0 would skip every new message.
  if (++s_nPass == 0) s_nPass = 1;
  return s_nPass;
}

void InGroupSelection(const std::function<void()>& change) {
  // The strong pointer makes sure that the stop call reaches the same object as the start call,
  // even if the change unregisters it.
  const CSPtr selection(LiveObjectOf(LookupGlobalObject(C_CGroupItemSelection)));
  DaValueList start{M_StartSelection}, stop{M_StopSelection}, ignored;
  if (selection) Invoke(selection, start, ignored);
  change();
  // Without a group selection object the change has still run, only not as a batch.
  if (!selection) return;
  // A batch once opened is closed, also after a failure left an error pending.
  if (!HasPendingError()) {
    Invoke(selection, stop, ignored);
    return;
  }
  ScopedErrorContext closing;
  Invoke(selection, stop, ignored);
}

// Callers take 0 as "no code", so a stored 0 and a missing attribute are treated alike.
int64_t GetErrorHResult(CFunc* error) {
  const DaValue hresult = error ? error->GetMember(EATTR_HRESULT) : DaValue();
  return hresult.IsInteger() ? hresult.GetInt() : 0;
}

void CUserMessage::PostConstruct() {
  CUnivMap::PostConstruct();
  m_bSelected = false;
  m_nSelectionStamp = 0;
}

// The two mirrored keys never reach the map search. An entry that is not set answers the null
// value from its empty copy.
DaValue CUserMessage::GetMember(const DaValue& key) {
  if (key.IsKeyEqual(m_SolutionWPtr)) return m_DaItem;
  if (key.IsKeyEqual(m_SlnDoAssocSyncWPtr)) return m_DaJob;
  return CUnivMap::GetMember(key);
}

// Keys other than these two need no copy. The address is stored together with the item so that a
// prefetch aims at the current one.
void CUserMessage::OnEntryChanged(const DaValue& key, const DaValue& value) {
  if (key.IsKeyEqual(m_SolutionWPtr)) {
    m_DaItem = value;
    m_pItemAddress = value.GetPtr();
  } else if (key.IsKeyEqual(m_SlnDoAssocSyncWPtr))
    m_DaJob = value;
}

// Without this, GetMember would go on answering an item and a job that the map no longer has.
void CUserMessage::OnEntriesCleared() {
  m_DaItem = DaValue();
  m_DaJob = DaValue();
  m_pItemAddress = nullptr;
}

DaValue CUserMessage::ErrorAttribute(const CID& key) const {
  CStdError* error = m_StdErrorPtr.Peek();
  return error ? error->GetMember(key) : DaValue();
}

CTTPtr<CUserMessageButtons> CUserMessage::GetButtons() {
  // An entry that is destroyed or of another type counts as absent, and a new list then takes its
  // place.
  if (const DaValue* held = Lookup(m_UserButtonsPtr))
    if (auto* list = dynamic_cast<CUserMessageButtons*>(LiveObjectOf(*held)))
      return CTTPtr<CUserMessageButtons>(list);
  CTTPtr<CUserMessageButtons> list(CreateObjectByClassKey(CUserMessageButtons::ClassKey()));
  if (!list.Peek()) {
    QV_GENERAL_ERROR("CUserMessage::GetButtons");
    return CTTPtr<CUserMessageButtons>();
  }
  // The message holds the list through its map entry, so the way back is weak; a strong one would
  // form a cycle that keeps both alive.
  list.Peek()->m_DaOwner = DaValue::Weak(this);
  LSet(m_UserButtonsPtr, DaValue(list));
  // The list is handed out only once it is stored; otherwise buttons could be added to a list the
  // message does not have.
  if (HasPendingError()) return CTTPtr<CUserMessageButtons>();
  return list;
}

bool CUserMessage::AddButton(CUserMessageButtons* list, CFunc* owner, const CID& command,
                             int32_t kind, const DaValue& value, const CID& caption) {
  CTTPtr<CUserMessageButton> button(CreateObjectByClassKey(CUserMessageButton::ClassKey()));
  CUserMessageButton* made = button.Peek();
  // A null list also ends in false, so the result of GetButtons can be passed on without a test of
  // its own.
  if (!made || !list) return false;
  // A button has two owners: this value is copied from the list and names the message, while
  // `m_OwnerWPtr` is the object told of a press, held weakly.
  made->m_DaOwner = list->m_DaOwner;
  made->m_nKind = kind;
  made->m_OwnerWPtr.Assign(owner);
  made->m_CommandID = command;
  made->m_DaInternalMethod = value;
  made->m_CaptionID = caption;
  list->AddTail(DaValue(button));
  return true;
}

// An error made here stays in the message, so from then on the message counts as having one.
void CUserMessage::ShowErrorBox() {
  if (!m_StdErrorPtr.Peek()) m_StdErrorPtr = CTTPtr<CStdError>(CreateObjectByClassKey(CStdError::ClassKey()));
  if (!m_StdErrorPtr.Peek()) {
    QV_GENERAL_ERROR("CUserMessage::ShowErrorBox");
    return;
  }
  DaValueList in{M_ShowErrorBoxForThisError}, out;
  Invoke(m_StdErrorPtr.Peek(), in, out);
}

void CUserMessage::SetSelectedFlag(bool state) {
  m_bSelected = state;
  // Handlers of the event may drop the last other reference to this message, so it holds itself
  // until the event is over. The flag is set before, so handlers see the new state.
  const CSPtr self(this);
  FireEventByKey(M_OnSelect);
}

// The way down is item, children node, children map, child item, message. A child without a
// message is skipped, and since the recursion runs through messages, nothing below that child is
// reached through it.
template <typename Change>
bool CUserMessage::ChangeChildren(const char* place, Change change) {
  const DaValue* solution = Lookup(m_SolutionWPtr);
  const CSPtr item(solution ? LiveObjectOf(*solution) : nullptr);
  // A missing item is an error, while an item without a children map further down is simply a leaf
  // and counts as success.
  if (!item) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  CFunc* childrenNode = LiveObjectOf(item->GetMember(m_SlnDoChildrenSyncPtr));
  const DaValue childrenMap = childrenNode ? childrenNode->GetMember(m_ChildrenMapPtr) : DaValue();
  auto* children = dynamic_cast<CUnivMap*>(LiveObjectOf(childrenMap));
  if (!children) return true;
  // The messages are gathered first: the handlers of their events may change the map.
  std::vector<CSPtr> messages;
  DaValue key, child;
  for (Position position = children->GetStartPosition(); position;) {
    children->GetNextAssoc(position, key, child);
    CFunc* childItem = LiveObjectOf(child);
    if (!childItem) continue;
    if (auto* message =
            dynamic_cast<CUserMessage*>(LiveObjectOf(childItem->GetMember(m_SyncItemMessagePtr))))
      messages.emplace_back(message);
  }
  // The strong pointers keep each message alive even if an earlier handler removed its item. The
  // cast is sound because only objects that passed the dynamic cast were gathered.
  for (const CSPtr& message : messages) change(*static_cast<CUserMessage*>(message.Get()));
  return true;
}

bool CUserMessage::SetSelectedState(bool state, bool recursive) {
  // A message already in the wanted state ends the walk here, so its children are not visited.
  // Setting the flag before going down also ends the recursion if the items form a loop.
  if (m_bSelected == state) return false;
  SetSelectedFlag(state);
  // False can also come after the flag was changed and the event fired, when the message has no
  // item. The answers of the children are ignored.
  if (recursive && !ChangeChildren("CUserMessage::SetSelectedState", [state](CUserMessage& child) {
        child.SetSelectedState(state, true);
      }))
    return false;
  return true;
}

bool CUserMessage::InvertSelectionState(uint16_t stamp, bool recursive) {
  // One pass may reach a message twice, directly and again through its parent, and a second toggle
  // would undo the first. In pass 7 an unselected message becomes selected and stamped 7; the next
  // visit with 7 leaves it selected.
  if (m_nSelectionStamp == stamp) return false;
  m_nSelectionStamp = stamp;
  SetSelectedFlag(!m_bSelected);
  if (recursive &&
      !ChangeChildren("CUserMessage::InvertSelectionState",
                      [stamp](CUserMessage& child) { child.InvertSelectionState(stamp, true); }))
    return false;
  return true;
}

CID CUserMessage::GetLinkedSolutionID() {
  const DaValue* linked = Lookup(ATTR_LINKED_SOLUTION);
  const CSPtr object(linked ? LiveObjectOf(*linked) : nullptr);
  return object ? CID(CThreadGlobals::Instance().FuncToID(object.Get())) : NullCID;
}

// An activity line waits for a retry when its error holds an integer retry period. Severities
// match exactly, so 3000 or 6500 gives `kOther`.
int32_t CUserMessage::GetMessageType() {
  switch (m_Severity) {
    case kSeverityActivity:
      return ErrorAttribute(EATTR_AUTOMATIC_RETRY_TXT).IsInteger() ? kAwaitingRetry : kOther;
    case kSeverityWarning:
      return kWarning;
    case kSeverityError:
      return kError;
    default:
      return kOther;
  }
}

// The argument list goes to the error unchanged; without an error the map's own text is used.
void CUserMessage::MToString(DaValueList& in, DaValueList& out) {
  if (m_StdErrorPtr.Peek())
    Invoke(m_StdErrorPtr.Peek(), in, out);
  else
    CUnivMap::MToString(in, out);
}

void CUserMessage::MAddError(DaValueList& in, DaValueList& out) {
  if (!m_StdErrorPtr.Peek()) m_StdErrorPtr = CTTPtr<CStdError>(CreateObjectByClassKey(CStdError::ClassKey()));
  if (!m_StdErrorPtr.Peek()) {
    QV_GENERAL_ERROR("CUserMessage::MAddError");
    return;
  }
  // The list still carries the key of the called method, so the error runs its own method of that
  // key with the same pairs.
  Invoke(m_StdErrorPtr.Peek(), in, out);
}

void CUserMessage::MGetSeverity(DaValueList&, DaValueList& out) { out.SetDef(m_Severity); }

void CUserMessage::MGetMessageText(DaValueList&, DaValueList& out) {
  out.SetDef(ErrorAttribute(EATTR_MSG_TXT));
}

void CUserMessage::MGetLinkID(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(GetLinkedSolutionID()));
}

void CUserMessage::MGetMessageType(DaValueList&, DaValueList& out) { out.SetDef(GetMessageType()); }

void CUserMessage::MGetTimeStamp(DaValueList&, DaValueList& out) {
  const DaValue stamp = ErrorAttribute(EATTR_TIMESTAMP);
  // A missing time answers an empty string object rather than nothing, so callers can read a text
  // either way.
  AnswerText(out, stamp.IsInteger() ? TimeStampText(static_cast<uint64_t>(stamp.GetInt())) : "",
             "CUserMessage::MGetTimeStamp");
}

void CUserMessage::MGetMessageDesc(DaValueList&, DaValueList& out) {
  out.SetDef(ErrorAttribute(EATTR_MSG_DESC));
}

void CUserMessage::MGetWarningDesc(DaValueList&, DaValueList& out) {
  const DaValue warning = ErrorAttribute(EATTR_SYNC_ITEM_WARNING_ID);
  // Zero is a real warning number, so absence is told by the type and not by the value. A missing
  // or unknown number leaves `out` unset.
  if (!warning.IsInteger()) return;
  std::string text;
  switch (warning.GetInt()) {
    case 0:
      text = GetLocText(warning_Questionable);
      break;
    case 1:
      text = GetLocText(warning_Deleted);
      break;
    case 2:
      text = GetLocText(warning_Difference);
      break;
    default:
      return;
  }
  AnswerText(out, text, "CUserMessage::MGetWarningDesc");
}

void CUserMessage::MGetGroupDesc(DaValueList&, DaValueList& out) {
  const DaValue group = ErrorAttribute(EATTR_SYNC_ITEM_GROUP_ERROR_ID);
  const int64_t number = group.IsInteger() ? group.GetInt() : 0;
  // Unlike the warnings, a missing or unknown group still gets a text: -1 or a number above the
  // count becomes 0, the key of the general case.
  const int32_t known =
      number >= 1 && number <= kErrorGroupCount ? static_cast<int32_t>(number) : 0;
  AnswerText(out, GetLocText(qv::ErrorGroupDescriptionKey(known)), "CUserMessage::MGetGroupDesc");
}

void CUserMessage::MGetSystemErrorCode(DaValueList&, DaValueList& out) {
  const int64_t code = GetErrorHResult(m_StdErrorPtr.Peek());
  if (code == 0) return;
  // The code 2147942405 reads "0x80070005". Without a code `out` stays unset, so no "0x0" is
  // shown.
  AnswerText(out, qv::Format("0x%llX", static_cast<unsigned long long>(code)),
             "CUserMessage::MGetSystemErrorCode");
}

void CUserMessage::MGetSystemErrorDesc(DaValueList&, DaValueList& out) {
  const int64_t code = GetErrorHResult(m_StdErrorPtr.Peek());
  if (code == 0) return;
  // The system text is looked up by the lower 32 bits, so a code stored as a negative number finds
  // the same text as its unsigned form.
  AnswerText(out, FormatSystemErrorText(static_cast<uint32_t>(code), false),
             "CUserMessage::MGetSystemErrorDesc");
}

void CUserMessage::MGetErrorDesc(DaValueList&, DaValueList& out) {
  out.SetDef(ErrorAttribute(EATTR_SYNC_ITEM_MSG));
}

void CUserMessage::MGetSrcItemDesc(DaValueList&, DaValueList& out) {
  out.SetDef(ErrorAttribute(EATTR_SRC_FILENAME));
}

void CUserMessage::MGetDstItemDesc(DaValueList&, DaValueList& out) {
  out.SetDef(ErrorAttribute(EATTR_DST_FILENAME));
}

void CUserMessage::MGetCtxDesc(DaValueList&, DaValueList& out) {
  out.SetDef(ErrorAttribute(EATTR_PLACE_CTX_STR));
}

void CUserMessage::MGetAutoRetryPeriod(DaValueList&, DaValueList& out) {
  // The same attribute decides in GetMessageType whether an activity line awaits a retry.
  out.SetDef(ErrorAttribute(EATTR_AUTOMATIC_RETRY_TXT));
}

void CUserMessage::MOpenOnlineHelp(DaValueList&, DaValueList&) {
  const std::string link = GetLinkToOnlineHelpByMessage(this);
  // No link is not an error: the call then does nothing.
  if (link.empty()) return;
  const qv::HRESULT opened = OpenURLInBrowser(link);
  if (qv::Failed(opened)) AddHResultError(static_cast<uint32_t>(opened));
}

void CUserMessage::MGetSelectedState(DaValueList&, DaValueList& out) {
  out.SetDef(m_bSelected ? 1 : 0);
}

void CUserMessage::MSetSelectedState(DaValueList& in, DaValueList&) {
  DaValue state;
  if (!RequiredDef(in, state)) return;
  if (!state.IsInteger()) {
    QV_GENERAL_ERROR("CUserMessage::MSetSelectedState");
    return;
  }
  // The batch covers the whole recursive walk, so the group selection object gets one start and
  // one stop however many messages change.
  InGroupSelection([&] { SetSelectedState(state.GetInt() == 1, true); });
}

void CUserMessage::MGetButtons(DaValueList&, DaValueList& out) {
  // Asking for the buttons makes the list when there is none, so this read can add an entry to the
  // map.
  const CTTPtr<CUserMessageButtons> buttons = GetButtons();
  if (buttons.Peek()) out.SetDef(DaValue(buttons));
}
