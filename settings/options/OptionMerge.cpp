// The merge of a loaded option tree into a rebuilt one, by name. Every node
// whose subtree is being merged holds its events back, so each changed node
// fires once, when its own subtree is done: children before their parents.
#include "framework/core/Invoke.h"
#include "framework/core/TreeNesting.h"
#include "framework/errors/GeneralError.h"
#include "settings/model/SettingsKeys.h"
#include "settings/options/OptionNode.h"

void COptionNode::CopyValuesByName(COptionNode* source) {
  if (!source || source->IsDestroyed() || !m_sName || m_sName->IsDestroyed()) return;
  const CTreeNestingLevel level;
  if (level.TooDeep("COptionNode::CopyValuesByName")) return;
  const COptionNodePtr found = source->GetByName(NameText());
  COptionNode* match = found.Peek();
  if (!match) return;
  const bool holdsEvents = !m_bCopying;
  if (holdsEvents) {
    m_bCopying = true;
    m_nChangeCount = 0;
  }
  if (match->m_Value) SetValue(match->ValueText());
  if (m_nListMergeMode != 0) MergeChildrenByName(match);
  for (const COptionNodePtr& child : ChildNodes())
    if (child.Peek()) child.Peek()->CopyValuesByName(match);
  // Merging the children may have changed the value again.
  if (m_nListMergeMode != 0 && ValueText() != match->ValueText()) SetValue(match->ValueText());
  if (!holdsEvents) return;
  m_bCopying = false;
  if (m_bChanged || m_bChildChanged) NotifyChangedUpwards();
  m_bChanged = m_bChildChanged = false;
}

void COptionNode::MergeChildrenByName(COptionNode* source) {
  const bool removesMissing = (m_nListMergeMode & kMergeRemovesMissing) != 0;
  if (!source) {
    if (removesMissing)
      if (const COptionNodePtr parent = GetParent(); parent.Peek())
        parent.Peek()->RemoveChildByName(NameText());
    return;
  }
  const CUnivList* sourceChildren = source->GetChildList();
  if (!sourceChildren || !sourceChildren->GetHeadPosition()) {
    if (removesMissing) RemoveAllChildNodes();
    return;
  }
  for (const COptionNodePtr& sourceChild : source->ChildNodes()) {
    COptionNode* from = sourceChild.Peek();
    if (!from) continue;
    const COptionNodePtr own = GetByName(from->NameText());
    if (!own.Peek()) CreateCopyAndAddNode(from);
    // Inside a merge a direct child takes its value in its own merge, which
    // holds its event until its subtree is done; told here it would fire twice.
    else if (!m_bCopying || own.Peek()->GetParent().Peek() != this)
      own.Peek()->SetValue(from->ValueText());
  }
  if (!removesMissing) return;
  const std::vector<COptionNodePtr> children = ChildNodes();
  for (auto child = children.rbegin(); child != children.rend(); ++child) {
    if (!child->Peek()) continue;
    const std::string name = child->Peek()->NameText();
    if (!source->GetByName(name).Peek()) RemoveChildByName(name);
  }
}

void COptionNode::CreateCopyAndAddNode(COptionNode* source) {
  CFunc* handler = m_wpNewChildHandler.Get();
  if (!handler || handler->IsDestroyed()) {
    const DaValue copy = DaValue::Duplicate(DaValue::Strong(source));
    if (COptionNode* node = qv::OptionNodeOf(copy)) AddChildNode(node);
    return;
  }
  DaValueList in{DaValue::Strong(this), PR_SOURCE, DaValue::Strong(source)}, out;
  Invoke(handler, in, out);
  if (!out.IsEmpty() && out[0].IsKeyEqual(COMMAND_IGNORE)) return;
  const COptionNodePtr node(out.IsEmpty() ? nullptr : qv::OptionNodeOf(out[0]));
  COptionNode* added = node.Peek();
  if (!added) {
    QV_GENERAL_ERROR("COptionNode::CreateCopyAndAddNode");
    return;
  }
  added->SetName(source->NameText());
  added->SetValue(source->ValueText());
  TellChildAdded(added, false);
  added->CopyValuesByName(source);
  TellChildAdded(added, true);
  added->m_wpParent.Assign(this);
  CUnivList* list = ChildListOrReport("COptionNode::CreateCopyAndAddNode");
  if (!list) return;
  list->AddTail(DaValue::Strong(added));
  MarkChanged();
}
