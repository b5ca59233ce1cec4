// The node itself: its texts, its value and the climb of its changes.
#include "settings/options/OptionNode.h"

#include "framework/core/CachedCast.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "platform/Format.h"
#include "settings/localisation/LocalisationAccess.h"

namespace qv {

COptionNode* OptionNodeOf(const DaValue& value) {
  CFunc* object = value.GetPtr();
  if (!object || object->IsDestroyed()) return nullptr;
  return CachedCast<COptionNode>(object);
}

}  // namespace qv

// Name and value start as string objects, while caption and description stay null until something
// sets them; CopyFrom and MGetNodeCaption test for that.
void COptionNode::PostConstruct() {
  CFuncWEvents::PostConstruct();
  m_sName = NewStringObject();
  m_Value = NewStringObject();
  m_nNodeType = m_nInternalType = m_nCollapsibleState = 0;
  m_nChangeCount = 0;
  m_nListMergeMode = 0;
  m_bChanged = m_bChildChanged = m_bCopying = false;
}

int COptionNode::Deserialize(CReadingContext&) {
  TakeValueText();
  return 1;
}

// The result is 1 when an error is pending and 0 otherwise, the reverse of SetValue, where 1 means
// taken. An object of another class becomes null in the cast and fails the check in CopyFrom.
int COptionNode::CopyFromOther(CFunc* other) {
  CopyFrom(dynamic_cast<COptionNode*>(other));
  TakeValueText();
  return HasPendingError() ? 1 : 0;
}

void COptionNode::CopyFrom(COptionNode* source) {
  if (!QV_CHECK(source != nullptr)) return;
  // The fields below are set only when this leaves no error pending.
  CopyMembers(source);
  if (HasPendingError()) return;
  m_nInternalType = source->m_nInternalType;
  m_nNodeType = source->m_nNodeType;
  m_nCollapsibleState = source->m_nCollapsibleState;
  // The copy gets string objects of its own; a null in the source leaves this node's text as it
  // stands.
  if (source->m_spCaption) m_spCaption = NewStringObject(StringObjectText(source->m_spCaption));
  if (source->m_spDescription)
    m_spDescription = NewStringObject(StringObjectText(source->m_spDescription));
  m_cidCaption = source->m_cidCaption;
  m_cidDescription = source->m_cidDescription;
  m_cidChangeEvent = source->m_cidChangeEvent;
  m_wpChildAddedHandler = source->m_wpChildAddedHandler;
  m_wpNewChildHandler = source->m_wpNewChildHandler;
  m_wpClickHandler = source->m_wpClickHandler;
  m_nChangeCount = source->m_nChangeCount;
  SetValidationPattern(source->m_sValidationPattern);
  // Children hold their parent weakly, and the climb of a change follows that link. Without this
  // step a change in a copied child could miss this node.
  for (const COptionNodePtr& child : qv::OptionNodesOf(m_lNodes.Peek()))
    if (child.Peek()) child.Peek()->m_wpParent.Assign(this);
}

CUnivList* COptionNode::GetChildList() { return m_lNodes.Peek(); }

void COptionNode::Clear() {
  m_sName = NewStringObject();
  m_spCaption = NewStringObject();
  m_Value = NewStringObject();
  m_nNodeType = 0;
  m_cidCaption = m_cidDescription = m_cidChangeEvent = NullCID;
  m_wpParent.Release();
  if (CUnivList* children = GetChildList()) children->RemoveAll();
}

int COptionNode::SetValue(std::string_view text) {
  // Setting "7" on a node that holds "5" brings a count of 0 to 1; setting "7" again returns it to
  // 0, while m_bChanged stays set.
  if (ValueText() == text) {
    m_nChangeCount = 0;
    return 1;
  }
  ReplaceValue(text);
  return 1;
}

void COptionNode::ResetValue(std::string_view text) { m_Value = NewStringObject(text); }

void COptionNode::ReplaceValue(std::string_view text) {
  // Value, count and flag are in place before anyone is told, so subscribers read the new state.
  m_Value = NewStringObject(text);
  ++m_nChangeCount;
  m_bChanged = true;
  NotifyChangedUpwards();
}

std::string COptionNode::NameText() const { return StringObjectText(m_sName); }
std::string COptionNode::ValueText() const { return StringObjectText(m_Value); }

COptionNodePtr COptionNode::GetParent() const {
  CFunc* parent = m_wpParent.Get();
  if (!parent || parent->IsDestroyed()) return COptionNodePtr();
  return COptionNodePtr(dynamic_cast<COptionNode*>(parent));
}

void COptionNode::SetName(std::string_view name) { m_sName = NewStringObject(name); }

// Integers go through SetValue as text, so 42 on a node that already holds "42" is no change.
int COptionNode::SetNodeValue(const DaValue& value) {
  if (value.IsInteger()) return SetValue(qv::Int64ToString(value.GetInt()));
  std::string text;
  if (GetStringObjectText(value, text)) return SetValue(text);
  QV_GENERAL_ERROR("COptionNode::SetNodeValue");
  return 0;
}

void COptionNode::NotifyChangedUpwards() {
  COptionNodePtr ancestor;  // keeps the node being told alive while its subscribers run
  // m_bCopying silences only the node that carries it; the climb and the counting go on above. A
  // changed leaf under a group under a root fires leaf, group, root, and adds one to the counts of
  // group and root.
  for (COptionNode* node = this; node; node = ancestor.Peek()) {
    if (!node->m_bCopying && !node->m_cidChangeEvent.IsNull())
      node->FireEventByKey(node->m_cidChangeEvent);
    // GetParent runs while the old ancestor still holds `node`; only the assignment lets it go.
    // The parent's count and flag are set before its own event fires.
    ancestor = node->GetParent();
    if (COptionNode* parent = ancestor.Peek()) {
      ++parent->m_nChangeCount;
      parent->m_bChildChanged = true;
    }
  }
}

// Unlike ReplaceValue, this leaves the node's own count alone; only the ancestors' counts rise.
void COptionNode::MarkChanged() {
  m_bChanged = true;
  NotifyChangedUpwards();
}

// A node with a null key keeps the text it has, and no change is flagged or fired.
void COptionNode::LocalizeRecursive() {
  if (!m_cidCaption.IsNull()) m_spCaption = NewStringObject(qv::LocalisedText(m_cidCaption));
  if (!m_cidDescription.IsNull())
    m_spDescription = NewStringObject(qv::LocalisedText(m_cidDescription));
  for (const COptionNodePtr& child : ChildNodes())
    if (child.Peek()) child.Peek()->LocalizeRecursive();
}

void COptionNode::SetClickHandler(CFunc* handler) {
  if (m_wpClickHandler.Get() != handler) m_wpClickHandler.Assign(handler);
}

void COptionNode::SetValidationPattern(std::string_view pattern) {
  if (m_sValidationPattern != pattern) m_sValidationPattern.assign(pattern);
}

// Change counts stay, no event fires, and an ancestor's m_bChildChanged is not touched.
void COptionNode::SettleChanges() {
  m_bChanged = m_bChildChanged = false;
  for (const COptionNodePtr& child : ChildNodes())
    if (child.Peek()) child.Peek()->SettleChanges();
}
