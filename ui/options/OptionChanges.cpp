// "M_IsChangedNode": whether the page of a node has edits that Apply has not
// handed on yet. A page compares with its live counterpart; the job order
// page compares its entries; a renamed job counts as changed.
#include <optional>

#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/OptionRecord.h"
#include "ui/options/OptionComparison.h"
#include "ui/options/OptionHandle.h"

namespace {

using qv::options::IsRetitled;
using qv::options::SameOptions;

// Looks at direct children only and skips null ones. A negative nodeType takes children of
// whatever type.
bool HasRetitledChild(COptionNode* node, int32_t nodeType) {
  for (const COptionNodePtr& child : node->ChildNodes())
    if (child.Peek() && (nodeType < 0 || child->m_nNodeType == nodeType) && IsRetitled(*child.Peek()))
      return true;
  return false;
}

// Gives the first direct child of that type, or an empty pointer, which the caller's differs turns
// into "unchanged".
COptionNodePtr ChildOfInternalType(COptionNode* node, int32_t type) {
  for (const COptionNodePtr& child : node->ChildNodes())
    if (child.Peek() && child->m_nInternalType == type) return child;
  return COptionNodePtr();
}

}  // namespace

// Sets 1 for a changed page and 0 for an unchanged one. The node's internal type picks the live
// counterpart to compare with. No answer is set when the parameter is missing, when a list node is
// missing, or when the job order is unchanged.
void COptionHandle::MIsChangedNode(DaValueList& in, DaValueList& out) {
  constexpr const char* kPlace = "COptionHandle::MIsChangedNode";
  DaValue value;
  if (!RequiredParameter(in, PR_Def, "PR_Def", value)) return;
  COptionNode* node = qv::OptionNodeOf(value);
  if (!m_spCurrentNodeTwin.Peek() || !node) {
    out.SetDef(0);
    return;
  }
  const COptionNodePtr held(node);
  // Without a reference there is nothing to compare, so the page counts as unchanged.
  const auto differs = [](COptionNode* edited, COptionNode* reference) {
    return reference && !SameOptions(edited, reference) ? 1 : 0;
  };
  // A lambda, so that the search in the job lists runs only in the branches that need it.
  const auto jobTwin = [&] {
    return FindTwin(m_spJobListEdit.Peek(), m_spJobListRef.Peek(), node);
  };
  // Stays empty until a branch decides; an empty answer is different from 0.
  std::optional<int32_t> answer;
  if (node == m_spAppOptionsEdit.Peek()) {
    answer = differs(node, m_spAppOptions.Peek());
  } else if (node->m_nInternalType == qv::options::kInternalTypeOrderPage) {
    const COptionNodePtr list = node->GetChildNodeByIndex(0);
    if (!list.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    // A new name sits in the entry's caption until Apply, so the comparison of values further down
    // would miss it.
    if (HasRetitledChild(list.Peek(), qv::kNodeTypeListEntry)) {
      answer = 1;
    } else if (const COptionNodePtr twin = FindTwin(m_spProfileEdit.Peek(), m_spProfileRef.Peek(), node);
               !twin.Peek()) {
      answer = 1;
    } else {
      const COptionNodePtr reference = twin->GetChildNodeByIndex(0);
      if (!reference.Peek()) {
        QV_GENERAL_ERROR(kPlace);
        return;
      }
      const std::vector<COptionNodePtr> ours = list->ChildNodes();
      const std::vector<COptionNodePtr> theirs = reference->ChildNodes();
      // Position by position, until the first difference: entries A, B against B, A already differ
      // at index 0 and give 1. Pairs that are not both list entries are passed over.
      for (size_t i = 0; i < ours.size() && !answer; ++i) {
        if (i >= theirs.size() || !theirs[i].Peek() || !ours[i].Peek())
          answer = 1;
        else if (ours[i]->m_nNodeType == qv::kNodeTypeListEntry &&
                 theirs[i]->m_nNodeType == qv::kNodeTypeListEntry &&
                 ours[i]->ValueText() != theirs[i]->ValueText())
          answer = 1;
      }
      // An unchanged order gets no answer: the page shows it as it likes.
    }
  } else if (node->m_nInternalType == qv::options::kInternalTypeGroupPage) {
    answer = differs(node, m_spGroupsRef.Peek());
  } else if (node->m_nInternalType >= qv::kInternalTypePresentationPage &&
             node->m_nInternalType <= qv::kInternalTypeNotificationsPage) {
    const COptionNodePtr live = m_spAppOptions.Peek()
                                    ? ChildOfInternalType(m_spAppOptions.Peek(), node->m_nInternalType)
                                    : COptionNodePtr();
    answer = differs(node, live.Peek());
  } else if (node->m_nInternalType == qv::kInternalTypeJobRoot) {
    // SameOptions looks at names and values, not at captions, so a rename has to be asked for
    // separately.
    answer = IsRetitled(*node) ? 1 : differs(node, jobTwin().Peek());
  } else if (node->m_nInternalType == qv::options::kInternalTypeProfileRoot) {
    // The -1 lets a renamed child of whatever type mark the profile page as changed.
    answer = m_spJobListEdit.Peek() && HasRetitledChild(m_spJobListEdit.Peek(), -1)
                 ? 1
                 : differs(node, jobTwin().Peek());
  } else {
    // The remaining nodes are compared with their twin in the job lists. Directly below a renamed
    // job a page reads as changed even if its own options are equal.
    const COptionNodePtr parent = node->GetParent();
    answer = parent.Peek() && parent->m_nInternalType == qv::kInternalTypeJobRoot &&
                     IsRetitled(*parent.Peek())
                 ? 1
                 : differs(node, jobTwin().Peek());
  }
  if (answer) out.SetDef(*answer);
}
