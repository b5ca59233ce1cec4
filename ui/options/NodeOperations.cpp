/*
 * Helpers shared by the windows that show option nodes: they call script functions in the page,
 * check and store entered values, and keep date fields in step with the file times behind them.
 * The window comes in as a plain CFunc handle, and the page is reached through CallPageFunction.
 * DateConstants builds the date pattern and mask in a shared global object on first need.
 * SetupDateBound fills a bound's fields from the stored time, and OnFileTimeStringChanged carries
 * edited text back; it only looks the constants up, so they must have been obtained earlier.
 */
#include "ui/options/NodeOperations.h"

#include <regex>

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/services/ApplicationConstantDefinition.h"
#include "framework/values/StringObjects.h"
#include "framework/values/TimeConversions.h"
#include "platform/Format.h"
#include "settings/options/IntOptionNode.h"
#include "settings/options/OptionRecord.h"
#include "ui/WndHandle.h"

namespace qv::options {
namespace {

constexpr CID kCaptionAdvanced("button_advanced");
constexpr CID kCaptionBasic("button_basic");

// The value as the text a node keeps; false for a value that is no text or number.
bool ValueAsText(const DaValue& value, std::string& text) {
  // Integers are written out as text, 42 as "42", so that a pattern can be tested against them
  // too.
  if (value.IsInteger()) {
    text = Int64ToString(value.GetInt());
    return true;
  }
  return GetStringObjectText(value, text);
}

std::string TextOf(const CDaString* string) { return string ? string->Text() : std::string(); }

}  // namespace

// The arguments all go under the same key, PR_Def, so their order in the list is what tells them
// apart. The message ID is added last. Without a handle the result is an empty value, so callers
// have to check its type before using it.
DaValue CallPageFunction(CFunc* handle, std::string_view function,
                         const std::vector<DaValue>& arguments) {
  if (!handle) return DaValue();
  DaValueList in, out;
  in.AddPair(PR_JSFunction, NewStringObject(function));
  for (const DaValue& argument : arguments) in.AddPair(PR_Def, argument);
  in.Add(DaValue(M_SafeCallJScriptInCurrentDoc));
  Invoke(handle, in, out);
  return out.LookupByKey(PR_Def);
}

CApplicationConstantDefinition* DateConstants() {
  auto* constants = ObtainGlobalObject<CApplicationConstantDefinition>();
  if (!constants) {
    QV_GENERAL_ERROR("CApplicationConstantDefinition");
    return nullptr;
  }
  // Built when either string is missing. If one is still missing afterwards the caller gets null,
  // so a non-null result has both.
  if (!constants->Pattern() || !constants->Mask())
    CApplicationConstantDefinition::CreateDateTimeStrings(constants);
  return constants->Pattern() && constants->Mask() ? constants : nullptr;
}

// The search accepts a match anywhere in the text: "[0-9]+" accepts "a1", and only an anchored
// "^[0-9]+$" refuses it. A node without a pattern accepts any text.
bool MatchesPattern(const COptionNode& node, std::string_view text) {
  const std::string& pattern = node.GetValidationPattern();
  if (pattern.empty()) return true;
  try {
    return std::regex_search(text.begin(), text.end(), std::regex(pattern));
  } catch (const std::regex_error&) {
    // A pattern the program cannot read takes nothing.
    return false;
  }
}

// Stores a value sent by the page and answers with what the node then holds. When the value is
// refused, "out" stays without a result.
void OnSetNodeValue(CFunc* handle, DaValueList& in, DaValueList& out) {
  DaValue def, value;
  if (!RequiredParameter(in, PR_Def, "PR_Def", def) ||
      !RequiredParameter(in, PR_Value, "PR_Value", value))
    return;
  const COptionNodePtr node(OptionNodeOf(def));
  if (!node.Peek()) {
    QV_GENERAL_ERROR("OnSetNodeValue");
    return;
  }
  const std::string& pattern = node.Peek()->GetValidationPattern();
  if (!pattern.empty()) {
    std::string text;
    // A page that accepts wrongly still stores nothing the pattern refuses.
    if (!ValueAsText(value, text) || !MatchesPattern(*node.Peek(), text)) return;
    // The value must pass both the check here and the page's own ExtStringMatch, which has to
    // return the integer 1. An empty answer, as from a null handle, counts as a refusal.
    const DaValue matched = CallPageFunction(
        handle, "ExtStringMatch", {DaValue(NewStringObject(text)), DaValue(NewStringObject(pattern))});
    if (!matched.IsInteger() || matched.GetInt() != 1) return;
    if (!node.Peek()->SetNodeValue(value)) return;
  } else {
    node.Peek()->SetNodeValue(value);
  }
  // Read back from the node and not copied from the input, so the page sees the value that is
  // actually held.
  out.SetDef(node.Peek()->GetValue());
}

// The sender is the edit field, and the time is child 0 of the same parent. If that child is no
// CIntOptionNode, nothing happens.
void OnFileTimeStringChanged(const DaValue& sender) {
  const auto* constants = FindGlobalObject<CApplicationConstantDefinition>();
  if (!constants) {
    QV_GENERAL_ERROR("OnFileTimeStringChanged");
    return;
  }
  COptionNode* text = OptionNodeOf(sender);
  const COptionNodePtr bound = text ? text->GetParent() : COptionNodePtr();
  const COptionNodePtr first = bound.Peek() ? bound.Peek()->GetChildNodeByIndex(0) : COptionNodePtr();
  auto* time = dynamic_cast<CIntOptionNode*>(first.Peek());
  if (!time) return;
  uint64_t fileTime = 0;
  // Text that does not convert to a time, such as a half-typed date, leaves the stored time
  // unchanged.
  if (!DaStringToSystemTime(text->ValueText(), fileTime, &constants->Conventions())) return;
  // The same time is not written a second time.
  if (static_cast<int64_t>(fileTime) == time->IntValue()) return;
  time->SetIntValueFromText(Int64ToString(static_cast<int64_t>(fileTime)));
}

void SetupModificationTimeFields(CFunc* handle, COptionNode* node,
                                 CApplicationConstantDefinition* constants) {
  const COptionNodePtr time = node ? node->GetByName("Modification_time") : COptionNodePtr();
  if (!time.Peek()) return;
  // Children 1 and 2 of the time node are its two date bounds; child 0 is left alone, and a
  // missing bound is skipped.
  for (const int64_t index : {1, 2})
    if (const COptionNodePtr bound = time.Peek()->GetChildNodeByIndex(index); bound.Peek())
      SetupDateBound(handle, bound.Peek(), constants);
}

// Relies on the order of the bound's children: 0 holds the time, 1 is the edit field, 2 is the
// label. A bound without children is passed over silently, and the other two may be missing.
void SetupDateBound(CFunc* handle, COptionNode* bound, CApplicationConstantDefinition* constants) {
  const COptionNodePtr first = bound ? bound->GetChildNodeByIndex(0) : COptionNodePtr();
  if (!first.Peek()) return;
  if (!constants) {
    QV_GENERAL_ERROR("SetupDateBound");
    return;
  }
  const auto* time = dynamic_cast<CIntOptionNode*>(first.Peek());
  const uint64_t fileTime = time ? static_cast<uint64_t>(time->IntValue()) : 0;
  std::string text;
  const bool converted =
      FILETIMEToLocalStringFullHour(fileTime, text, &constants->Conventions()) != 0;
  // When the stored time cannot be converted, the bound's value and the edit field both become
  // "0"; the time node itself is not changed.
  if (!converted) {
    FILETIMEToLocalStringFullHour(0, text, &constants->Conventions());
    bound->SetValue("0");
  }
  if (const COptionNodePtr edit = bound->GetChildNodeByIndex(1); edit.Peek()) {
    edit.Peek()->SetValue(converted ? text : "0");
    const std::string pattern = TextOf(constants->Pattern());
    if (edit.Peek()->GetValidationPattern() != pattern) edit.Peek()->SetValidationPattern(pattern);
    // The handler is registered only if the field names a change event and there is a window to
    // receive it.
    if (!edit.Peek()->m_cidChangeEvent.IsNull() && handle)
      AddEventHandler(edit.Peek(), edit.Peek()->m_cidChangeEvent, handle);
  }
  if (const COptionNodePtr label = bound->GetChildNodeByIndex(2); label.Peek())
    label.Peek()->m_spCaption = NewStringObject(TextOf(constants->Mask()));
}

// Returns the button through the reference, placed first among the filter's children; it is null
// when creation fails. The click handler is left for the caller to set.
bool CreateAdvancedButton(COptionNodePtr& button, COptionNode* filter) {
  if (!filter) {
    QV_GENERAL_ERROR("CreateAdvancedButton");
    return false;
  }
  button = filter->CreateChildNodeBefore(nullptr, C_COptionNode, "AdvancedBtn", kNodeTypeButton,
                                         kCaptionAdvanced, NullCID, "");
  if (!button.Peek()) {
    QV_GENERAL_ERROR("CreateAdvancedButton");
    return false;
  }
  button.Peek()->LocalizeRecursive();
  return true;
}

void OnAdvancedFilterButtonClick(CFunc* handle, DaValueList& in) {
  COptionNode* button = in.IsEmpty() ? nullptr : OptionNodeOf(in[0]);
  if (!button) {
    QV_GENERAL_ERROR("OnAdvancedFilterButtonClick");
    return;
  }
  const COptionNodePtr held(button);
  const COptionNodePtr parent = button->GetParent();
  if (!parent.Peek()) {
    QV_GENERAL_ERROR("OnAdvancedFilterButtonClick");
    return;
  }
  // Checked before the caption is switched, so a parent with state 0 keeps its button as it is.
  if (parent.Peek()->m_nCollapsibleState == 0) return;
  // The caption is the only record of the state. A click on "advanced" changes it to "basic" and
  // sends the page 1; the next click finds "basic", changes it back and sends 0.
  const bool opened = button->m_cidCaption == kCaptionAdvanced;
  button->m_cidCaption = opened ? kCaptionBasic : kCaptionAdvanced;
  button->LocalizeRecursive();
  // The caption is localised before this call, so the page redraws the button with its new text,
  // and the parent is switched after that. The pointers above keep both nodes alive during the
  // calls.
  CallPageFunction(handle, "ExtRefreshView", {DaValue::Weak(button), DaValue(2)});
  CallPageFunction(handle, "ExtOnCollapsibleNodeControlClick",
                   {DaValue::Weak(parent.Peek()), DaValue(opened ? 1 : 0)});
}

}  // namespace qv::options
