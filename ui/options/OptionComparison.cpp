/*
 * Walks two option trees in step and stops at the first difference, after leaving out the nodes
 * that are no options.
 */
#include "ui/options/OptionComparison.h"

#include <vector>

#include "framework/core/TreeNesting.h"
#include "settings/options/OptionRecord.h"
#include "ui/options/OptionHandle.h"

namespace qv::options {
namespace {

// Only the name of such a node is compared; its text may differ freely.
constexpr std::string_view kDateText = "File_TimeString";

bool IsDecoration(COptionNode& node) {
  switch (node.m_nNodeType) {
    case kNodeTypeButton:
    case kNodeTypeAddFilter:
    case kNodeTypeMoreAfterAdd:
      return true;
    case kNodeTypeActionLink:
      // A page has options below it; a link has none.
      return node.ChildNodes().empty();
    default:
      return false;
  }
}

// Null children are kept on purpose: SameOptions answers false for them, so a damaged tree never
// passes as equal.
std::vector<COptionNode*> Options(COptionNode& node) {
  std::vector<COptionNode*> options;
  for (const COptionNodePtr& child : node.ChildNodes())
    if (!child.Peek() || !IsDecoration(*child.Peek())) options.push_back(child.Peek());
  return options;
}

}  // namespace

// Null on either side, or nesting that is too deep, counts as different.
bool SameOptions(COptionNode* one, COptionNode* other) {
  const CTreeNestingLevel level;
  if (!one || !other || level.TooDeep("SameOptions")) return false;
  if (one->NameText() != other->NameText()) return false;
  if (one->NameText() == kDateText) return true;
  if (one->ValueText() != other->ValueText()) return false;
  // A choice list's entries are what it offers; only the choice is an option.
  if (one->m_nNodeType == kNodeTypeDropDown) return true;
  // Decorations go before the sizes are compared: three options and a button still match three
  // options.
  const std::vector<COptionNode*> ours = Options(*one);
  const std::vector<COptionNode*> theirs = Options(*other);
  if (ours.size() != theirs.size()) return false;
  for (size_t i = 0; i < ours.size(); ++i)
    if (!SameOptions(ours[i], theirs[i])) return false;
  return true;
}

}  // namespace qv::options
