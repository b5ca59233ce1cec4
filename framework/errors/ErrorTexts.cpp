// The text forms of an error. Completeness 3000 prints the merged attributes
// without time stamp, 5000 (the default) the merged attributes, 5001 to 6999
// the items only, 7000 and more the merged attributes and then the items,
// every attribute with its label.
#include <algorithm>
#include <iterator>
#include <string>

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdError.h"
#include "framework/services/StreamCharacteristics.h"
#include "framework/services/StringCollectionOperator.h"
#include "framework/system/SystemTexts.h"
#include "framework/values/DaString.h"
#include "framework/values/ShortDateTimeText.h"
#include "framework/values/StringConversions.h"
#include "framework/values/StringMaster.h"
#include "platform/ErrorCodes.h"
#include "platform/Format.h"

namespace {

// Printed first and in this order. MSingleItemToString leaves these keys out of its later walk
// over the map, so none is listed twice.
constexpr CID kLeadingKeys[] = {EATTR_TIMESTAMP, EATTR_SEVERITY, EATTR_CODE,
                                EATTR_HRESULT,   EATTR_MSG_TXT,  EATTR_AUTOMATIC_RETRY_TXT};
// Printed without label below full completeness.
constexpr CID kUnlabelledKeys[] = {EATTR_CODE,      EATTR_HRESULT,       EATTR_MSG_TXT,
                                   EATTR_TIMESTAMP, EATTR_PLACE_CTX_STR, EATTR_AUTOMATIC_RETRY_TXT};
// Not printed below full completeness.
constexpr CID kDetailKeys[] = {EATTR_SEVERITY, EATTR_CPPFILE, EATTR_CPPLINE, EATTR_CLASS_ID,
                               EATTR_METHOD_ID};
// Key values printed in braces.
constexpr CID kBracedKeys[] = {EATTR_CLASS_ID, EATTR_CONFIG_KEY_ID, EATTR_METHOD_ID};

template <size_t N>
bool IsOneOf(const CID& key, const CID (&keys)[N]) {
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// "MM_Completeness": 5000 when absent, 0 when it is no integer.
int64_t CompletenessOf(const DaValue& options) {
  // Options that are no object count as having no completeness, which gives 5000.
  const DaValue value =
      options.IsObject() ? options.GetPtr()->GetMember(MM_Completeness) : DaValue();
  if (!value.IsNotNull()) return 5000;
  return value.IsInteger() ? value.GetInt() : 0;
}

// Labels start at 5001, so the items-only range has them as well as full completeness; 3000 and
// 5000 print without.
bool IsLabelledThroughout(const DaValue& options) { return CompletenessOf(options) > 5000; }

// Whether the attribute shows at all when labels are off.
bool ShowsWithoutLabels(const CID& key, const DaValue& value) {
  // MSingleItemToString asks this when it lists the keys and MSingleAttributeToString when it
  // prints them. Both must get the same answer, or the last key listed might print nothing and
  // leave a separator at the end.
  if (IsOneOf(key, kDetailKeys)) return false;
  return !(key == EATTR_CODE && value.IsKey() && value.GetKey() == E_GENERAL);
}

// Codes of the Win32 facility are shown with the text of their Win32 code;
// any other code (E_FAIL, exception codes) as its own eight digits.
std::string SystemCodeText(uint32_t code) {
  // Code 5 becomes 0x80070005 before the lookup, while 0 and 0x80004005 pass unchanged.
  return FormatSystemErrorText(code != 0 && code <= 0xFFFF ? 0x80070000u | code : code, true);
}

std::string ObjectValueText(const DaValue& value) {
  // Errors raised while rendering stay in this child context and do not stop the rest of the text;
  // a value that gives no string shows as the placeholder.
  ScopedErrorContext child;
  const DaValue text = RenderThroughStringMaster(value);
  const auto* string = dynamic_cast<const CDaString*>(text.GetPtr());
  return string ? string->Text() : std::string("Unknown FuncPtr");
}

std::string IntegerValueText(const CID& key, int64_t value) {
  // The cast brings back the 32 bits that were widened for storage: 2147942402 is 0x80070002
  // again.
  if (key == EATTR_HRESULT || key == EATTR_SE_CODE)
    return SystemCodeText(static_cast<uint32_t>(value));
  if (key == EATTR_TIMESTAMP) return TimeStampText(static_cast<uint64_t>(value));
  // The localised retry caption, until the language tables exist: its key.
  if (key == EATTR_AUTOMATIC_RETRY_TXT) return "auto_retry_caption";
  return qv::Int64ToString(value);
}

std::string DisplayText(const CID& key) {
  const CSPtr text = IDToDisplayString(key);
  const auto* string = dynamic_cast<const CDaString*>(text.Get());
  return string ? string->Text() : std::string();
}

// A value that is neither object, integer nor key, null included, prints as "(undefined)".
// MSingleItemToString lists no null values, so that text is for other callers.
std::string AttributeValueText(const CID& key, const DaValue& value) {
  if (value.IsObject()) return ObjectValueText(value);
  if (value.IsInteger()) return IntegerValueText(key, value.GetInt());
  if (value.IsKey()) {
    const std::string text = DisplayText(value.GetKey());
    return IsOneOf(key, kBracedKeys) ? "{" + text + "}" : text;
  }
  return "(undefined)";
}

}  // namespace

// Builds the text in up to two parts. The error passes itself as the item for the merged
// attributes; for the single items their list is told to iterate and call M_SingleItemToString
// back on this error. The resulting texts are then joined into one string.
void CStdError::MToString(DaValueList& in, DaValueList& out) {
  QV_CHECK(!in.IsEmpty());
  const DaValue options = in.LookupByKey(PR_StreamCharacteristics);
  if (!options.IsObject()) {
    AddGeneralError("PR_StreamCharacteristics is not supplied");
    return;
  }
  const int64_t completeness = CompletenessOf(options);
  DaValue summary;
  // 3000 and 5000 take the summary and return, 6000 skips it, and 7000 makes it and goes on to the
  // items.
  if (completeness <= 5000 || completeness >= 7000) {
    summary = InvokeSingleItemToString(this, DaValue::Strong(this), options, TrueValue);
    if (HasPendingError()) return;
    if (completeness <= 5000) {
      if (summary.IsNotNull()) out.SetDef(summary);
      return;
    }
  }
  DaValue texts;
  {
    // Errors of the walk are kept from the caller: when there are some, the method returns without
    // a text and they stay behind in the child. The test must come before the block ends, because
    // the child ends with it.
    ScopedErrorContext child;
    if (m_spItems.Peek()) {
      // PR_Method and PR_CallbackFunc say what is called for each item and on which object;
      // M_Iterate, the method asked of the list itself, comes last, as M_AddError does in
      // AddError.
      DaValueList walk{PR_Method,
                       M_SingleItemToString,
                       PR_CallbackFunc,
                       DaValue::Strong(this),
                       PR_StreamCharacteristics,
                       options,
                       M_Iterate};
      DaValueList result;
      Invoke(m_spItems.Peek(), walk, result);
      texts = result.LookupByKey(PR_Def);
    }
    if (child.HasError()) return;
  }
  if (!texts.IsObject()) {
    out.SetDef(DaValue(CSPtr(CStringToStdString("(empty)"))));
    return;
  }
  // Put at the head so that the merged attributes come before the items in the joined text.
  if (completeness >= 7000 && summary.IsNotNull()) InvokeDef(texts.GetPtr(), M_AddHead, summary);
  const CSPtr joiner = CreateObjectByClassKey(CStringCollectionOperator::ClassKey());
  if (!joiner) {
    QV_GENERAL_ERROR("CStdError::MToString");
    return;
  }
  CSPtr joined;
  CStringCollectionOperator::StringListToStringBuf(
      static_cast<CStringCollectionOperator*>(joiner.Get()), joined, texts.GetPtr());
  if (joined) out.SetDef(DaValue(joined));
}

// Works in two passes: it first collects the keys worth printing, then lets that list call
// MSingleAttributeToString for each, all appending to one shared string. Knowing the whole list
// beforehand is what lets the last attribute go without a separator.
void CStdError::MSingleItemToString(DaValueList& in, DaValueList& out) {
  static constexpr const char* kPlace = "CStdError::MSingleItemToString";
  DaValue item;
  if (!RequiredParameter(in, PR_Item, "PR_Item", item)) return;
  if (!item.IsObject()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  CFunc* map = item.GetPtr();
  const DaValue count = InvokeGet(map, M_GetKeyCount);
  if (HasPendingError()) return;
  // A map without keys still gives a text, so the caller can tell an empty item from a failure,
  // which sets no result.
  if (!count.IsInteger() || count.GetInt() == 0) {
    out.SetDef(DaValue(CSPtr(CStringToStdString("(unspecified error)"))));
    return;
  }
  const DaValue options = in.LookupByKey(PR_StreamCharacteristics);
  const int64_t completeness = CompletenessOf(options);
  const bool labelled = IsLabelledThroughout(options);
  const CSPtr keys = CreateObjectByClassKey(CUnivList::ClassKey());
  if (!keys) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  auto* list = static_cast<CUnivList*>(keys.Get());
  // Keys that would print nothing stay out of the list, so that the last one
  // listed is the last one printed.
  const auto add = [&](const CID& key) {
    const DaValue value = map->GetMember(key);
    if (value.IsNotNull() && (labelled || ShowsWithoutLabels(key, value))) list->AddTail(key);
  };
  const DaValue severity = map->GetMember(EATTR_SEVERITY);
  // The time stamp is left out at 3000 and, whatever the completeness, for items of informational
  // severity.
  const bool timed = completeness != 3000 &&
                     !(severity.IsInteger() && severity.GetInt() == kSeverityInformational);
  for (const CID& key : kLeadingKeys)
    if (key != EATTR_TIMESTAMP || timed) add(key);
  // Only a CUnivMap can be walked for its remaining keys; any other item shows just the leading
  // ones. Skipping every leading key here also keeps out a time stamp that was dropped above.
  if (const auto* attributes = dynamic_cast<const CUnivMap*>(map)) {
    for (Position at = attributes->GetStartPosition(); at;) {
      DaValue key, value;
      attributes->GetNextAssoc(at, key, value);
      if (key.IsKey() && !IsOneOf(key.GetKey(), kLeadingKeys) &&
          key.GetKey() != EATTR_SYNC_ITEM_WARNING_ID)
        add(key.GetKey());
    }
  }
  const CSPtr text = StringToStdString();
  if (!text) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // The same string object goes into every call and is filled in place, so the result is read from
  // `text` and not from the iteration.
  InvokeIterate(list, M_SingleAttributeToString, DaValue::Strong(this), DaValue(text), options,
                item);
  if (!HasPendingError()) out.SetDef(DaValue(text));
}

// Appends one attribute to the string in PR_String and sets no result of its own. The key comes as
// PR_Item and its value is looked up in PR_Map.
void CStdError::MSingleAttributeToString(DaValueList& in, DaValueList&) {
  DaValue key, map;
  if (!RequiredParameter(in, PR_Item, "PR_Item", key) ||
      !RequiredParameter(in, PR_Map, "PR_Map", map))
    return;
  auto* target = dynamic_cast<CDaString*>(in.LookupByKey(PR_String).GetPtr());
  if (!target || !key.IsKey() || !map.IsObject()) {
    QV_GENERAL_ERROR("CStdError::MSingleAttributeToString");
    return;
  }
  const CID attribute = key.GetKey();
  const DaValue value = map.GetPtr()->GetMember(key);
  const bool labelled = IsLabelledThroughout(in.LookupByKey(PR_StreamCharacteristics));
  if (!labelled && !ShowsWithoutLabels(attribute, value)) return;
  std::string text;
  // For a code of E_HRESULT this gives "code: system code" with labels and "system code" without.
  // Keys outside kUnlabelledKeys keep their label in both cases.
  if (labelled || !IsOneOf(attribute, kUnlabelledKeys)) text = DisplayText(attribute) + ": ";
  text += AttributeValueText(attribute, value);
  // The target is changed only at the end, so a failure while rendering the value leaves it as it
  // was.
  if (HasPendingError()) return;
  if (!in.LookupByKey(PR_FlagLast).IsTrue()) text += ", ";
  target->SetText(target->Text() + text);
}

// Gives an empty string on failure and leaves the error pending. An error pending before the call
// has the same effect, as it stops the dispatch.
std::string ErrorToText(CFunc* error, int64_t completeness) {
  const CTTPtr<CStreamCharacteristics> options = NewStreamCharacteristics(completeness);
  if (!options.Peek()) {
    QV_GENERAL_ERROR("ErrorToText");
    return {};
  }
  const DaValue text = InvokeGet2(error, M_ToString, PR_StreamCharacteristics, DaValue(options));
  const auto* string = dynamic_cast<const CDaString*>(text.GetPtr());
  return string && !HasPendingError() ? string->Text() : std::string();
}

CSPtr IDToDisplayString(const CID& key) {
  struct Label {
    CID key;
    const char* text;
  };
  static constexpr Label kLabels[] = {
      {EATTR_CODE, "code"},
      {EATTR_HRESULT, "HRESULT"},
      {EATTR_CPPLINE, "line"},
      {E_HRESULT, "system code"},
      {E_UNHANDLED_EXCEPTION, "unhandled exception"},
      {E_NO_THIS_FUNC, "NoThisFunc"},
      {EATTR_SE_CODE, "Structured Exception Code"},
  };
  // A key without a label in the table shows as its own ToString text.
  std::string text = key.ToString();
  for (const Label& label : kLabels)
    if (label.key == key) text = label.text;
  CSPtr result = CStringToStdString(text);
  // Null when any error is pending, even one from before the call; DisplayText turns that into an
  // empty string.
  return HasPendingError() ? CSPtr() : result;
}
