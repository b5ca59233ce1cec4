// What the option pages and windows ask of a node by method key. Results go
// under "PR_Def".
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/core/SharedConstants.h"
#include "framework/values/StringObjects.h"
#include "platform/Format.h"
#include "settings/options/OptionNode.h"

namespace {

// The "PR_Def" a method requires; false, reported, when it is missing.
DaValue NodeOrNull(const COptionNodePtr& node) { return node.Peek() ? DaValue(node) : NullValue; }

}  // namespace

void COptionNode::MGetNodeName(DaValueList&, DaValueList& out) { out.SetDef(m_sName); }

void COptionNode::MGetNodeType(DaValueList&, DaValueList& out) { out.SetDef(m_nNodeType); }

void COptionNode::MGetCollapsibleState(DaValueList&, DaValueList& out) {
  out.SetDef(m_nCollapsibleState);
}

void COptionNode::MGetNodeValue(DaValueList&, DaValueList& out) { out.SetDef(m_Value); }

void COptionNode::MGetNodeCaption(DaValueList&, DaValueList& out) {
  // A caption that was never set is null; the caller gets an empty string object instead.
  out.SetDef(m_spCaption ? m_spCaption : NewStringObject());
}

void COptionNode::MGetNodeDescription(DaValueList&, DaValueList& out) {
  // The key decides, not the text: Clear nulls the key but leaves m_spDescription, and that
  // leftover must not be shown.
  out.SetDef(m_cidDescription.IsNull() ? NewStringObject() : m_spDescription);
}

// `out` gets a result only when the value was taken. The answer is the stored string object, so an
// integer 5 comes back as the text "5".
void COptionNode::MSetNodeValue(DaValueList& in, DaValueList& out) {
  DaValue value;
  if (RequiredDef(in, value) && SetNodeValue(value)) out.SetDef(m_Value);
}

void COptionNode::MGetNodeParent(DaValueList&, DaValueList& out) {
  const COptionNodePtr parent = GetParent();
  // Handed out weakly, so the result does not keep the parent alive; the strong pointer above
  // lasts only for this call.
  out.SetDef(parent.Peek() ? DaValue::Weak(parent.Peek()) : NullValue);
}

void COptionNode::MGetFirstItem(DaValueList&, DaValueList& out) {
  CUnivList* list = GetChildList();
  // Two cases differ: without a list the answer is null, while a list with no head position leaves
  // `out` as it came. MGetLastItem does the same at the tail.
  if (!list)
    out.SetDef(NullValue);
  else if (const Position head = list->GetHeadPosition())
    out.SetDef(list->GetAt(head));
}

void COptionNode::MGetLastItem(DaValueList&, DaValueList& out) {
  CUnivList* list = GetChildList();
  if (!list)
    out.SetDef(NullValue);
  else if (const Position tail = list->GetTailPosition())
    out.SetDef(list->GetAt(tail));
}

// The call is passed on to the list unchanged. MGetPrevItem has the same body, so the direction
// can only come from what `in` carries.
void COptionNode::MGetNextItem(DaValueList& in, DaValueList& out) {
  if (CUnivList* list = GetChildList())
    Invoke(list, in, out);
  else
    out.SetDef(NullValue);
}

void COptionNode::MGetPrevItem(DaValueList& in, DaValueList& out) {
  if (CUnivList* list = GetChildList())
    Invoke(list, in, out);
  else
    out.SetDef(NullValue);
}

void COptionNode::MGetNodeByIndex(DaValueList& in, DaValueList& out) {
  DaValue index;
  if (!RequiredDef(in, index)) return;
  std::string text;
  // An index may come as text or as an integer, so "3" and 3 give the same child. A value of
  // another kind answers null.
  if (GetStringObjectText(index, text))
    out.SetDef(NodeOrNull(GetChildNodeByIndex(qv::ReadInt64(text))));
  else
    out.SetDef(index.IsInteger() ? NodeOrNull(GetChildNodeByIndex(index.GetInt())) : NullValue);
}

void COptionNode::MGetNodeByName(DaValueList& in, DaValueList& out) {
  DaValue name;
  if (!RequiredDef(in, name)) return;
  std::string text;
  GetStringObjectText(name, text);
  out.SetDef(NodeOrNull(GetByName(text)));
}

void COptionNode::MGetNodeByValue(DaValueList& in, DaValueList& out) {
  DaValue value;
  if (!RequiredDef(in, value)) return;
  std::string text;
  GetStringObjectText(value, text);
  out.SetDef(NodeOrNull(GetByValue(text)));
}

// Names count here, so a node with the same shape and values but other names answers 0. `found` is
// there only because IsEquivalent needs it.
void COptionNode::MIsEquivalentNode(DaValueList& in, DaValueList& out) {
  DaValue other;
  if (!RequiredDef(in, other)) return;
  COptionNodePtr found;
  out.SetDef(IsEquivalent(qv::OptionNodeOf(other), false, found, {}) ? 1 : 0);
}

// The handler is held weakly, and once it is gone a press does nothing. It receives this node
// first, held strongly for the call, and then the pressed item if the caller gave one; whatever it
// returns is dropped.
void COptionNode::MButtonPressed(DaValueList& in, DaValueList&) {
  CFunc* handler = m_wpClickHandler.Get();
  if (!handler || handler->IsDestroyed()) return;
  DaValueList call(DaValue::Strong(this)), ignored;
  if (const DaValue* item = in.FindByKey(PR_Item)) call.Add(*item);
  Invoke(handler, call, ignored);
}
