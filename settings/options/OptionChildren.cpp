// The children of a node: lookups, and the changes of the child list, each
// of which counts as a change of the node.
#include "framework/core/Invoke.h"
#include "framework/core/TreeNesting.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "settings/options/OptionNode.h"

namespace qv {

// Answers a copy, so callers may change the list while they walk the result. An item that is no
// option node still takes its place as an empty pointer, which is why callers test Peek and why
// indexes match the list.
std::vector<COptionNodePtr> OptionNodesOf(CUnivList* list) {
  std::vector<COptionNodePtr> nodes;
  if (!list) return nodes;
  for (Position position = list->GetHeadPosition(); position;)
    nodes.emplace_back(OptionNodeOf(list->GetNext(position)));
  return nodes;
}

}  // namespace qv

namespace {

// Empty when the class key yields no option node; the callers then link nothing.
CSPtr NewNodeOfClass(const CID& classKey, std::string_view name, int32_t nodeType,
                     const CID& captionKey, const CID& descriptionKey, std::string_view value) {
  CSPtr created = CreateObjectByClassKey(classKey);
  COptionNode* node = qv::OptionNodeOf(DaValue(created));
  if (!QV_CHECK(node != nullptr)) return CSPtr();
  node->SetName(name);
  node->m_nNodeType = nodeType;
  node->SetValue(value);
  node->m_cidCaption = captionKey;
  node->m_cidDescription = descriptionKey;
  // Drops any mark left by SetValue above, so a new node starts out unchanged.
  node->m_bChanged = false;
  return created;
}

}  // namespace

std::vector<COptionNodePtr> COptionNode::ChildNodes() { return qv::OptionNodesOf(GetChildList()); }

// For callers that treat a missing list as an error; elsewhere in this code it simply means no
// children.
CUnivList* COptionNode::ChildListOrReport(const char* place) {
  CUnivList* list = GetChildList();
  if (!list) QV_GENERAL_ERROR(place);
  return list;
}

// Compares node identity, not names, and answers the position of the first match. Null covers a
// missing list, a null child and a node that is not a direct child.
Position COptionNode::PositionOf(COptionNode* child) {
  CUnivList* list = GetChildList();
  if (!list || !child) return nullptr;
  for (Position position = list->GetHeadPosition(); position; list->GetNext(position))
    if (list->GetAt(position).GetPtr() == child) return position;
  return nullptr;
}

// LinkChild calls this twice for each child, first with the child alone and then with a 1 added,
// so a handler can tell the calls apart by their arguments.
void COptionNode::TellChildAdded(COptionNode* child, bool withFlag) {
  CFunc* handler = LiveCast<CFunc>(m_wpChildAddedHandler.Get());
  if (!handler) return;
  DaValueList in(DaValue::Strong(child)), out;
  if (withFlag) in.Add(1);
  Invoke(handler, in, out);
}

COptionNodePtr COptionNode::GetChildNodeByIndex(int64_t index) {
  CUnivList* list = GetChildList();
  Position position = list ? list->FindIndex(index) : nullptr;
  return position ? COptionNodePtr(qv::OptionNodeOf(list->GetAt(position))) : COptionNodePtr();
}

// Searches depth first, starting with this node itself, so among equal names the one met first
// wins: a match deep below the first child comes before the second child.
COptionNodePtr COptionNode::GetByName(std::string_view name) {
  // Each recursive call counts as one level. A tree nested too deeply ends the search as if
  // nothing was found.
  const CTreeNestingLevel level;
  if (name.empty() || level.TooDeep("COptionNode::GetByName")) return COptionNodePtr();
  std::string own;
  if (!m_sName || m_sName->IsDestroyed() || !GetStringObjectText(DaValue(m_sName), own)) {
    QV_GENERAL_ERROR("COptionNode::GetByName");
    return COptionNodePtr();
  }
  // An unnamed node ends the search for its whole subtree, so named nodes below it cannot be
  // reached this way.
  if (own.empty()) return COptionNodePtr();
  if (own == name) return COptionNodePtr(this);
  for (const COptionNodePtr& child : ChildNodes()) {
    if (!child.Peek()) continue;
    COptionNodePtr found = child.Peek()->GetByName(name);
    if (found.Peek()) return found;
  }
  return COptionNodePtr();
}

// Looks at direct children only, unlike GetByName, and does not consider this node's own value.
COptionNodePtr COptionNode::GetByValue(std::string_view value) {
  for (const COptionNodePtr& child : ChildNodes())
    if (child.Peek() && child.Peek()->ValueText() == value) return child;
  return COptionNodePtr();
}

// Starts at the given position, which the caller provides. The found pointer is written only on a
// match.
Position COptionNode::GetNextNodeByInternalType(int32_t type, Position position,
                                                COptionNodePtr& found) {
  CUnivList* list = ChildListOrReport("COptionNode::GetNextNodeByInternalType");
  if (!list) return nullptr;
  while (position) {
    const Position current = position;
    COptionNode* node = qv::OptionNodeOf(list->GetNext(position));
    if (node && node->m_nInternalType == type) {
      found = COptionNodePtr(node);
      // Null means no match, so a match on the last item answers that item's own position instead
      // of a next one.
      return position ? position : current;
    }
  }
  return nullptr;
}

// Swaps the contents of two neighbouring positions. In A, B, C moving C up gives A, C, B. Moving
// the first child up or the last one down answers false and counts as no change.
bool COptionNode::MoveNextTo(COptionNode* child, bool up, const char* place) {
  CUnivList* list = GetChildList();
  if (!child || !list) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  const Position position = PositionOf(child);
  if (!position) return false;
  Position neighbour = position;
  if (up)
    list->GetPrev(neighbour);
  else
    list->GetNext(neighbour);
  if (!neighbour) return false;
  // Copied first because the next line overwrites this position.
  const DaValue moved = list->GetAt(position);
  list->SetAt(position, list->GetAt(neighbour));
  list->SetAt(neighbour, moved);
  ++m_nChangeCount;
  MarkChanged();
  return true;
}

bool COptionNode::MoveNodeUp(COptionNode* child) {
  return MoveNextTo(child, true, "COptionNode::MoveNodeUp");
}

bool COptionNode::MoveNodeDown(COptionNode* child) {
  return MoveNextTo(child, false, "COptionNode::MoveNodeDown");
}

bool COptionNode::MoveNodeLast(COptionNode* child) {
  CUnivList* list = GetChildList();
  if (!child || !list) {
    QV_GENERAL_ERROR("COptionNode::MoveNodeLast");
    return false;
  }
  const Position position = PositionOf(child);
  // A child already at the end is left alone, and no change is recorded.
  if (!position || position == list->GetTailPosition()) return false;
  const DaValue moved = list->GetAt(position);
  list->RemoveAt(position);
  list->AddTail(moved);
  ++m_nChangeCount;
  MarkChanged();
  return true;
}

void COptionNode::AddChildNode(COptionNode* child) {
  LinkChild(child, nullptr, true, "COptionNode::AddChildNode");
}

void COptionNode::InsertChildNode(COptionNode* child, COptionNode* before) {
  LinkChild(child, before, false, "COptionNode::InsertChildNode");
}

// Shared by appending and inserting. With children A and B, inserting before B puts the new node
// between them, a null "before" puts it at the head, and a "before" that is not a child here puts
// it at the tail, as appending does. The list is not searched for the child, so linking it twice
// makes two entries.
void COptionNode::LinkChild(COptionNode* child, COptionNode* before, bool append,
                            const char* place) {
  if (!QV_CHECK(child != nullptr)) return;
  child->m_wpParent.Assign(this);
  CUnivList* list = ChildListOrReport(place);
  if (!list) return;
  const DaValue item = DaValue::Strong(child);
  const Position anchor = append ? nullptr : PositionOf(before);
  if (anchor)
    list->InsertBefore(anchor, item);
  else if (!append && !before)
    list->AddHead(item);
  else
    list->AddTail(item);
  // Handlers run once the child has its parent and its place in the list; the node is marked as
  // changed only after both calls.
  TellChildAdded(child, false);
  TellChildAdded(child, true);
  MarkChanged();
}

COptionNodePtr COptionNode::CreateChildNode(const CID& classKey, std::string_view name,
                                            int32_t nodeType, const CID& captionKey,
                                            const CID& descriptionKey, std::string_view value) {
  COptionNodePtr node(NewNodeOfClass(classKey, name, nodeType, captionKey, descriptionKey, value));
  // The node is filled in before it is linked, so the handlers told of it see its name and value.
  if (node.Peek()) AddChildNode(node.Peek());
  return node;
}

COptionNodePtr COptionNode::CreateChildNodeBefore(COptionNode* before, const CID& classKey,
                                                  std::string_view name, int32_t nodeType,
                                                  const CID& captionKey, const CID& descriptionKey,
                                                  std::string_view value) {
  COptionNodePtr node(NewNodeOfClass(classKey, name, nodeType, captionKey, descriptionKey, value));
  if (node.Peek()) InsertChildNode(node.Peek(), before);
  return node;
}

// The handler creates the node and this method links it. Without a live handler the answer is
// empty and no error is raised.
COptionNodePtr COptionNode::AddNewChild(const DaValueList* arguments, COptionNode* before) {
  CFunc* handler = LiveCast<CFunc>(m_wpNewChildHandler.Get());
  if (!handler) return COptionNodePtr();
  // Without arguments the handler receives this node alone.
  DaValueList in = arguments ? *arguments : DaValueList(DaValue::Strong(this)), out;
  Invoke(handler, in, out);
  COptionNodePtr child(out.IsEmpty() ? nullptr : qv::OptionNodeOf(out[0]));
  // A handler that answers nothing, or something that is no option node, fails the check and
  // nothing is linked.
  if (!QV_CHECK(child.Peek() != nullptr)) return child;
  if (before)
    InsertChildNode(child.Peek(), before);
  else
    AddChildNode(child.Peek());
  return child;
}

bool COptionNode::RemoveChildNode(COptionNode* child) {
  const Position position = PositionOf(child);
  if (!position) return false;
  // Holds the child until the end of the method, since the list's reference may be the last one.
  const COptionNodePtr removed(child);
  GetChildList()->RemoveAt(position);
  MarkChanged();
  return true;
}

// Removes one child per call: with duplicate names the first goes and the others stay.
void COptionNode::RemoveChildByName(std::string_view name) {
  for (const COptionNodePtr& child : ChildNodes())
    if (child.Peek() && child.Peek()->NameText() == name) {
      RemoveChildNode(child.Peek());
      return;
    }
}

void COptionNode::RemoveAllChildNodes() {
  CUnivList* list = GetChildList();
  // Emptying an empty list is no change, so nothing is marked.
  if (!list || list->GetCount() == 0) return;
  list->RemoveAll();
  MarkChanged();
}
