// A job's filter page in the options window: the include and exclude rules,
// an add button and a menu after each list, and on every rule the buttons
// that open its further criteria, delete it and open its menu.
#include "engine/filters/FilterDescription.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "settings/options/FileMaskNode.h"
#include "settings/options/OptionRecord.h"
#include "ui/options/NodeOperations.h"
#include "ui/options/OptionHandle.h"

namespace {

// The order counts: InitializeFilters takes entry 0 as the include list and entry 1 as the exclude
// list.
constexpr std::string_view kFilterLists[] = {"PermitionFilter", "ExclusionFilter"};

// Puts the node right after `after` among the parent's children.
void InsertAfter(COptionNode* parent, COptionNode* node, COptionNode* after) {
  // With children A and B, inserting after A means inserting before B at index 1. After B there is
  // no next child, so the loop breaks and the node is added through AddChildNode, as it also is
  // when "after" is not among the children.
  const std::vector<COptionNodePtr> children = parent->ChildNodes();
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i].Peek() != after) continue;
    if (i + 1 < children.size()) {
      parent->InsertChildNode(node, children[i + 1].Peek());
      return;
    }
    break;
  }
  parent->AddChildNode(node);
}

// A new node first among the parent's children, its caption localised.
COptionNodePtr CreateFirstChild(COptionNode* parent, std::string_view name, int32_t type,
                                const CID& caption, CFunc* handler) {
  // Because "before" is null, each call puts its node in front of those made earlier. A failed
  // creation comes back as a null pointer, which the caller reports.
  const COptionNodePtr node =
      parent->CreateChildNodeBefore(nullptr, C_COptionNode, name, type, caption, NullCID, "");
  if (!node.Peek()) return node;
  node->LocalizeRecursive();
  node->SetClickHandler(handler);
  return node;
}

}  // namespace

// Needs the date constants and both lists before it changes anything; if one is missing the page
// stays without buttons.
void COptionHandle::InitializeFilters(COptionNode* jobTree) {
  constexpr const char* kPlace = "COptionHandle::InitializeFilters";
  CApplicationConstantDefinition* constants = qv::options::DateConstants();
  const COptionNodePtr page = jobTree ? jobTree->GetByName("filters_form") : COptionNodePtr();
  const COptionNodePtr include = page.Peek() ? page->GetByName(kFilterLists[0]) : COptionNodePtr();
  const COptionNodePtr exclude = page.Peek() ? page->GetByName(kFilterLists[1]) : COptionNodePtr();
  if (!constants || !include.Peek() || !exclude.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  InitializeAddButton(page.Peek(), include.Peek(), "PermitionFilterButton");
  InitializeAddButton(page.Peek(), exclude.Peek(), "ExclusionFilterButton");
  for (const COptionNodePtr& list : {include, exclude})
    for (const COptionNodePtr& rule : list->ChildNodes()) InitializeFilter(rule.Peek(), constants);
}

// Finds both buttons by name first and creates them only when absent, so running it again on the
// same page adds no duplicates. The button has to stand directly after its list, since
// OnClick_AddNewFilter_Button takes the sibling before the button as the list to extend.
void COptionHandle::InitializeAddButton(COptionNode* page, COptionNode* list,
                                        std::string_view name) {
  constexpr const char* kPlace = "COptionHandle::InitializeAddButton";
  COptionNodePtr button = page->GetByName(name);
  if (!button.Peek()) {
    button = qv::options::NewOptionNode(name, qv::options::kNodeTypeAddFilter, "");
    if (!button.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    button->m_cidCaption = CID("button_new");
    InsertAfter(page, button.Peek(), list);
  }
  // Set on a button that was found as well as on a new one, so it calls this window's handler in
  // both cases.
  button->SetClickHandler(m_spOnClickAddFilter.Get());
  // For the include list this gives "PermitionFilterButton_more". The node goes after the add
  // button, so the order is list, button, menu.
  const std::string moreName = std::string(name) + "_more";
  COptionNodePtr more = page->GetByName(moreName);
  if (!more.Peek()) {
    more = qv::options::NewOptionNode(moreName, qv::options::kNodeTypeMoreAfterAdd, "");
    if (!more.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    more->m_cidCaption = CID("popup_menu_more");
    InsertAfter(page, more.Peek(), button.Peek());
  }
  more->SetClickHandler(m_spOnClickFiltersMenu.Get());
}

// Prepares one rule for display. Unlike InitializeAddButton it creates its buttons without looking
// for existing ones, so a rule should come here once, when the page is set up or the rule is
// added.
void COptionHandle::InitializeFilter(COptionNode* rule, CApplicationConstantDefinition* constants) {
  constexpr const char* kPlace = "COptionHandle::InitializeFilter";
  if (!rule) return;
  const COptionNodePtr held(rule);
  // Each button is created in front of the others, so the creation order is the reverse of the
  // shown one: the menu link, then delete, then the advanced button give AdvancedBtn, DelBtn,
  // MoreFilter.
  if (!CreateFirstChild(rule, "MoreFilter", qv::options::kNodeTypeActionLink,
                        CID("popup_menu_more"), m_spOnClickFilterMenu.Get())
           .Peek() ||
      !CreateFirstChild(rule, "DelBtn", qv::kNodeTypeButton, CID("tooltip_op_delete"),
                        m_spOnClickDeleteFilter.Get())
           .Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  COptionNodePtr advanced;
  if (!qv::options::CreateAdvancedButton(advanced, rule)) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  advanced->SetClickHandler(m_spOnClickAdvancedFilter.Get());
  qv::options::SetCaptionText(*rule, GetFilterDescription(rule));
  // The node names the event and the window registers for that same event; the two lines belong
  // together.
  rule->m_cidChangeEvent = M_OnConvertDefinitionChanged;
  AddEventHandler(rule, M_OnConvertDefinitionChanged, this);
  qv::options::SetupModificationTimeFields(this, rule, constants);
}

// Recomputes the captions only and leaves buttons and handlers alone. A null list is accepted, so
// RefreshAllFilterCaptions can pass on a lookup that found nothing.
void COptionHandle::RefreshFilterCaptions(COptionNode* list) {
  if (!list) return;
  for (const COptionNodePtr& rule : list->ChildNodes())
    if (rule.Peek()) qv::options::SetCaptionText(*rule.Peek(), GetFilterDescription(rule.Peek()));
}

// Does nothing while there is no edited job list; otherwise it goes through both filter lists of
// each job.
void COptionHandle::RefreshAllFilterCaptions() {
  if (!m_spJobListEdit.Peek()) return;
  for (const COptionNodePtr& job : m_spJobListEdit->ChildNodes())
    for (const std::string_view name : kFilterLists)
      if (job.Peek()) RefreshFilterCaptions(job->GetByName(name).Peek());
}

void COptionHandle::OnClick_AddNewFilter_Button(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "COptionHandle::OnClick_AddNewFilter_Button";
  COptionNode* button = qv::options::PressedNode(in, kPlace);
  const COptionNodePtr page = button ? button->GetParent() : COptionNodePtr();
  if (!page.Peek()) {
    // Reported here only when there is a button without a parent; for a missing button PressedNode
    // was already given the place.
    if (button) QV_GENERAL_ERROR(kPlace);
    return;
  }
  COptionNodePtr list;
  const std::vector<COptionNodePtr> children = page->ChildNodes();
  // Starts at 1 because the list is the child just before the button: with the include list at 0
  // and its button at 1, the result is child 0. A button at index 0 leaves the list null, which is
  // reported below.
  for (size_t i = 1; i < children.size(); ++i)
    if (children[i].Peek() == button) list = children[i - 1];
  if (!list.Peek() || !list->GetParent().Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  COptionNodePtr rule;
  {
    // Covers only the adding of the rule; the mask and the buttons are set after the hold has
    // ended.
    const qv::options::HeldChanges hold(page.Peek(), qv::options::HeldChanges::kTellOnce);
    rule = list->AddNewChild(nullptr, nullptr);
  }
  const COptionNodePtr mask = rule.Peek() ? GetFileMaskNode(rule.Peek()) : COptionNodePtr();
  CApplicationConstantDefinition* constants = qv::options::DateConstants();
  if (!mask.Peek() || !constants) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Set before InitializeFilter, which builds the rule's caption from its current content, so the
  // caption already reflects this mask.
  mask->SetValue("*");
  InitializeFilter(rule.Peek(), constants);
  // The list is redrawn with the new rule before the focus is moved to the rule's mask field.
  RefreshView(list.Peek(), 0);
  // The user types the mask first.
  FocusToNode(mask.Peek());
}

void COptionHandle::OnClick_DeleteFilter_Button(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "COptionHandle::OnClick_DeleteFilter_Button";
  COptionNode* button = qv::options::PressedNode(in, kPlace);
  if (!button) return;
  // The path goes from the button to its rule and on to the list. The pointer keeps the rule alive
  // until the handler ends, even after the list has dropped it.
  const COptionNodePtr rule = button->GetParent();
  const COptionNodePtr list = rule.Peek() ? rule->GetParent() : COptionNodePtr();
  if (!list.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (list->RemoveChildNode(rule.Peek())) RefreshView(list.Peek(), 0);
}
