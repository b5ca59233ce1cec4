/*
 * Collects the names that fall under one key while a folder's listing is copied, then turns each
 * such list into an error message that is linked to the item and passed to its node.
 */
#include "engine/concrete/NameClash.h"

#include "attributes/AttributeHelpers.h"
#include "engine/metadata/StateName.h"
#include "engine/solution/ItemNode.h"
#include "engine/solution/SlnBase.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdError.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "settings/localisation/LocText.h"

namespace qv {
namespace {

constexpr int32_t kGroupPathInvalid = 6;
constexpr CID msg_err_name_case_clash("msg_err_name_case_clash");

// The names a.txt and A.txt come out as "a.txt", "A.txt", quotes included.
std::string QuotedList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "\"" : ", \"") + name + "\"";
  return list;
}

}  // namespace

// The earlier name goes in only while the list is empty: a.txt, then A.txt, then A.TXT under one
// key give three entries, not a.txt twice.
void NameClashes::Add(const CID& key, CSyncItemBaseCharacteristics* earlier,
                      CSyncItemBaseCharacteristics* later) {
  std::vector<std::string>& names = m_Clashes[key];
  if (names.empty()) names.push_back(StateName(earlier));
  names.push_back(StateName(later));
}

void ReportNameClash(IItemNode& item, const std::vector<std::string>& names) {
  CSPtr error;
  {
    // The error is built in a context of its own and taken out of it, because it travels inside
    // the user message instead of staying pending.
    ScopedErrorContext building;
    DaValueList attributes;
    attributes.AddPair(EATTR_SEVERITY, static_cast<int64_t>(CUserMessage::kSeverityError));
    attributes.AddPair(EATTR_SYNC_ITEM_GROUP_ERROR_ID, static_cast<int64_t>(kGroupPathInvalid));
    AddErrorWithText(attributes, EATTR_MSG_TXT,
                     GetLocText1(msg_err_name_case_clash, QuotedList(names)));
    error = building.TakeError();
  }
  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  if (!message.Peek() || !error) {
    QV_GENERAL_ERROR("Logic:CSlnConcreteItem::ReportNameClash");
    return;
  }
  message.Peek()->m_StdErrorPtr = CTTPtr<CStdError>(dynamic_cast<CStdError*>(error.Get()));
  message.Peek()->m_Severity = CUserMessage::kSeverityError;
  item.LinkMessageToItem(message.Peek());
  item.Node().AddUserMessage(message, 0);
}

}  // namespace qv
