// What follows from an edit in the options window: a value set only when
// its pattern takes it, and the options that depend on it; the winner
// folder's hold on propagated deletions; a rule's caption from its
// definition; the file-manager menu, which applies at once.
#include "engine/filters/FilterDescription.h"
#include "framework/core/Globals.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/services/ApplicationConstantDefinition.h"
#include "settings/model/JobOptionTable.h"
#include "settings/options/IDOptionNode.h"
#include "settings/options/IntOptionNode.h"
#include "settings/stores/ExplorerRegistration.h"
#include "ui/options/NodeOperations.h"
#include "ui/options/OptionHandle.h"

namespace {

// A partner option of the node, looked for below its grandparent; null
// (reported) when there is none.
COptionNodePtr PartnerOf(COptionNode& node, std::string_view name) {
  const COptionNodePtr parent = node.GetParent();
  const COptionNodePtr grandparent = parent.Peek() ? parent->GetParent() : COptionNodePtr();
  const COptionNodePtr partner = grandparent.Peek() ? grandparent->GetByName(name) : COptionNodePtr();
  if (!partner.Peek()) QV_GENERAL_ERROR("COptionHandle::MSetNodeValue");
  return partner;
}

}  // namespace

void COptionHandle::MSetNodeValue(DaValueList& in, DaValueList& out) {
  COptionNode* node = qv::options::RequiredNode(in, PR_Def, "PR_Def", "COptionHandle::MSetNodeValue");
  if (!node) return;
  const COptionNodePtr held(node);
  qv::options::OnSetNodeValue(this, in, out);
  // A refused value changes nothing else either.
  auto* number = dynamic_cast<CIntOptionNode*>(node);
  if (!number || !out.FindByKey(PR_Def)) return;
  const std::string name = node->NameText();
  if (name == "using_session_lock" && number->IntValue() != 0) {
    const COptionNodePtr unspecified = PartnerOf(*node, "error_group_0");
    if (!unspecified.Peek()) return;
    for (const int64_t action : {0, 1})
      if (const COptionNodePtr mode = unspecified->GetChildNodeByIndex(action); mode.Peek())
        mode->SetValue("3");
    RefreshView(unspecified.Peek(), 0);
  } else if (name == "wait_before_retry" || name == "check_timeout_lock") {
    const COptionNodePtr partner =
        PartnerOf(*node, name == "wait_before_retry" ? "check_timeout_lock" : "wait_before_retry");
    if (!partner.Peek()) return;
    partner->SetValue(node->ValueText());
    RefreshView(partner.Peek(), 0);
  }
}

void COptionHandle::MOnwinner_tree_idChanged(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "COptionHandle::MOnwinner_tree_idChanged";
  const DaValue* sender = in.FindByKey(PR_Sender);
  if (!sender) return;
  auto* winner = dynamic_cast<CIDOptionNode*>(qv::OptionNodeOf(*sender));
  const COptionNodePtr parent = winner ? winner->GetParent() : COptionNodePtr();
  if (!parent.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (winner->IDValue() == DIRECTION_OMBRIX) return;
  // One folder leads: the others' deletions are not carried to it.
  auto* propagate =
      dynamic_cast<CIntOptionNode*>(parent->GetByName("propagate_deletion_state").Peek());
  if (!propagate) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (propagate->IntValue() == 0) return;
  propagate->SetIntValue(0);
  RefreshView(propagate, 0);
}

void COptionHandle::MOnConvertDefinitionChanged(DaValueList& in, DaValueList&) {
  COptionNode* rule = qv::OptionNodeOf(in.LookupByKey(PR_Sender));
  if (!rule) return;
  const COptionNodePtr held(rule);
  qv::options::SetCaptionText(*rule, GetFilterDescription(rule));
  RefreshView(rule, 2);
}

void COptionHandle::MOnLudmoorChanged(DaValueList& in, DaValueList&) {
  DaValue sender;
  if (!RequiredParameter(in, PR_Sender, "PR_Sender", sender)) return;
  auto* option = dynamic_cast<CIntOptionNode*>(qv::OptionNodeOf(sender));
  if (!option) {
    QV_GENERAL_ERROR("COptionHandle::MOnLudmoorChanged");
    return;
  }
  // At once, not at Apply; closing without Apply does not undo it.
  qv::ApplyExplorerExtensionRegistryScript(option->IntValue() != 0 ? 1 : 0);
}

void COptionHandle::MOnFile_TimeStringChanged(DaValueList& in, DaValueList&) {
  qv::options::OnFileTimeStringChanged(in.LookupByKey(PR_Sender));
}

void COptionHandle::MUpdateFilters(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "COptionHandle::MUpdateFilters";
  auto* constants = FindGlobalObject<CApplicationConstantDefinition>();
  if (!constants) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  COptionNode* list = qv::options::RequiredNode(in, PR_Def, "PR_Def", kPlace);
  if (!list) return;
  const COptionNodePtr held(list);
  for (const COptionNodePtr& rule : list->ChildNodes()) {
    if (!rule.Peek()) continue;
    // A rule that has the window's buttons keeps them: twice would be one too many.
    const COptionNodePtr first = rule->GetChildNodeByIndex(0);
    if (!first.Peek() || first->NameText() != "AdvancedBtn") InitializeFilter(rule.Peek(), constants);
  }
  RefreshFilterCaptions(list);
  RefreshView(list, 0);
}
