// Structural equality of option subtrees, and the search for a subtree that
// matches a pattern.
#include "framework/core/TreeNesting.h"
#include "settings/options/OptionNode.h"

namespace {

// A pattern node of this name matches a node of any content.
constexpr std::string_view kWildcardName = "File_TimeString";

// A missing list counts as zero children, so such a node can equal one whose list is empty.
size_t ChildCount(COptionNode* node) {
  const CUnivList* list = node->GetChildList();
  return list ? static_cast<size_t>(list->GetCount()) : 0;
}

}  // namespace

bool COptionNode::IsEquivalent(COptionNode* other, bool ignoreNames, COptionNodePtr& found,
                               std::string_view stopName) {
  const CTreeNestingLevel level;
  if (!other || level.TooDeep("COptionNode::IsEquivalent")) return false;
  // Only the other node is tested for this name, so the pattern must be the argument. Coming
  // before the other comparisons, it accepts the node with its whole subtree.
  if (!stopName.empty() && other->NameText() == stopName) return true;
  // Equal counts let the loop below pair children by index with none left over.
  if (ChildCount(this) != ChildCount(other)) return false;
  if (!ignoreNames && NameText() != other->NameText()) return false;
  if (ValueText() != other->ValueText()) return false;
  const std::vector<COptionNodePtr> own = ChildNodes();
  const std::vector<COptionNodePtr> others = other->ChildNodes();
  for (size_t i = 0; i < own.size() && i < others.size(); ++i) {
    if (!own[i].Peek() || !others[i].Peek()) return false;
    if (!own[i].Peek()->IsEquivalent(others[i].Peek(), ignoreNames, found, stopName)) return false;
  }
  // Written after the children's own calls, so the outermost matching node is what remains. A
  // match by stopName returns earlier and leaves the pointer as it was.
  found = COptionNodePtr(this);
  return true;
}

// Tries each child before its descendants and ignores names; this node itself is not compared.
bool COptionNode::FindEquivalentNode(COptionNode* pattern, COptionNodePtr& found) {
  const CTreeNestingLevel level;
  if (level.TooDeep("COptionNode::FindEquivalentNode")) return false;
  for (const COptionNodePtr& child : ChildNodes()) {
    COptionNode* node = child.Peek();
    if (!node) continue;
    if (node->IsEquivalent(pattern, true, found, kWildcardName) ||
        node->FindEquivalentNode(pattern, found))
      return true;
  }
  return false;
}
