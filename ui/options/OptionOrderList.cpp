// The job order list of the options window and the renames: the buttons act
// on the entry the page selected (the list's value names it). An entry and
// its job's tree stay matched by the job's name when the trees were built;
// the names typed go into their captions until Apply.
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "settings/localisation/LocText.h"
#include "settings/options/OptionRecord.h"
#include "ui/options/OptionHandle.h"

namespace {

// The first child of the list whose value is `value`.
COptionNodePtr ChildOfValue(COptionNode* list, const std::string& value) {
  if (!list) return COptionNodePtr();
  // Compares values, not captions, so a job renamed but not yet applied is still found under its
  // old name. With duplicate values the first child wins.
  for (const COptionNodePtr& child : list->ChildNodes())
    if (child.Peek() && child->ValueText() == value) return child;
  return COptionNodePtr();
}

// The list's children are its four buttons as well as the job entries, so the node type has to
// tell them apart.
bool IsJobEntry(const COptionNodePtr& node) {
  return node.Peek() && node->m_nNodeType == qv::kNodeTypeListEntry;
}

}  // namespace

// True means that the list was found, not the entry: `entry` is null when no child has the list's
// value, and callers must test it.
bool COptionHandle::PrepareClickFunc(DaValueList& in, COptionNodePtr& list,
                                     COptionNodePtr& entry) {
  if (in.IsEmpty() || !in[0].IsNotNull() || !in[0].IsObject()) {
    QV_GENERAL_ERROR("PrepareClickFunc");
    return false;
  }
  COptionNode* button = qv::OptionNodeOf(in[0]);
  if (!button) return false;
  // The buttons are created as children of the list itself, so the parent of the pressed one is
  // the list to act on.
  list = button->GetParent();
  if (!list.Peek()) return false;
  entry = ChildOfValue(list.Peek(), list->ValueText());
  return true;
}

void COptionHandle::OnClickUpButton(DaValueList& in, DaValueList&) {
  COptionNodePtr list, entry;
  if (!PrepareClickFunc(in, list, entry)) {
    QV_GENERAL_ERROR("COptionHandle::OnClickUpButton");
    return;
  }
  if (!entry.Peek()) return;
  const std::vector<COptionNodePtr> children = list->ChildNodes();
  // Starts at 1 because the first child has nothing above it. With the buttons at 0 to 3 and jobs
  // at 4 and 5, the job at 5 may move up past the one at 4, while the job at 4 stays because a
  // button is at 3.
  for (size_t i = 1; i < children.size(); ++i) {
    if (children[i].Peek() != entry.Peek()) continue;
    // Never above the buttons.
    if (IsJobEntry(children[i - 1]) && list->MoveNodeUp(entry.Peek())) RefreshView(list.Peek(), 0);
    return;
  }
}

void COptionHandle::OnClickDownButton(DaValueList& in, DaValueList&) {
  COptionNodePtr list, entry;
  if (!PrepareClickFunc(in, list, entry)) {
    QV_GENERAL_ERROR("COptionHandle::OnClickDownButton");
    return;
  }
  if (entry.Peek() && list->MoveNodeDown(entry.Peek())) RefreshView(list.Peek(), 0);
}

void COptionHandle::OnClickPropertyButton(DaValueList& in, DaValueList&) {
  COptionNodePtr list, entry;
  if (!PrepareClickFunc(in, list, entry)) {
    QV_GENERAL_ERROR("COptionHandle::OnClickPropertyButton");
    return;
  }
  if (!IsJobEntry(entry)) return;
  // The entry and the root of the job's edited tree were given the same value, which is what leads
  // from one to the other.
  if (const COptionNodePtr job = ChildOfValue(m_spJobListEdit.Peek(), entry->ValueText());
      job.Peek())
    SelectNode(job.Peek());
}

void COptionHandle::OnClickRenameButton(DaValueList& in, DaValueList&) {
  COptionNodePtr list, entry;
  if (!PrepareClickFunc(in, list, entry)) {
    QV_GENERAL_ERROR("COptionHandle::OnClickRenameButton");
    return;
  }
  if (!IsJobEntry(entry)) return;
  std::string renamed;
  if (!AskNewAssociationName(qv::options::CaptionText(*entry.Peek()), renamed)) return;
  // Looked up before either caption is set, so the tree and the entry are renamed together or not
  // at all.
  const COptionNodePtr job = ChildOfValue(m_spJobListEdit.Peek(), entry->ValueText());
  if (!job.Peek()) return;
  qv::options::SetCaptionText(*job.Peek(), renamed);
  qv::options::SetCaptionText(*entry.Peek(), renamed);
  RefreshView(list.Peek(), 0);
}

void COptionHandle::OnClick_RenameAssociation_Button(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "COptionHandle::OnClick_RenameAssociation_Button";
  COptionNode* button = qv::options::PressedNode(in, kPlace);
  if (!button) return;
  // The button is a direct child of the job's root, so its parent's caption is the job's name.
  const COptionNodePtr root = button->GetParent();
  if (!root.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  std::string renamed;
  if (!AskNewAssociationName(qv::options::CaptionText(*root.Peek()), renamed)) return;
  qv::options::SetCaptionText(*root.Peek(), renamed);
  RefreshView(root.Peek(), 2);
  // The reverse of the list's own rename: the root leads and the entry follows. Without a matching
  // entry the root still keeps its new caption.
  if (const COptionNodePtr entry = ChildOfValue(m_spOrderEdit.Peek(), root->ValueText());
      entry.Peek())
    qv::options::SetCaptionText(*entry.Peek(), renamed);
}

bool COptionHandle::AskNewAssociationName(const std::string& current, std::string& renamed) {
  // One string carries the text both ways: the current name goes into the prompt and the edited
  // one comes out.
  renamed = current;
  return EditStringInPage(GetLocText(CID("rename_association_prompt")), renamed);
}
