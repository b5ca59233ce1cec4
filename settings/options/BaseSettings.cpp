/*
 * Builds the default option tree of a settings object and merges values from a loaded tree or
 * another object into it. PostConstruct builds the tree through BuildDefaultTree, which runs
 * CreateRootOption, BuildOptionTree and InitializeOptions in that order; LSet clears and builds it
 * again before merging. OptionRecords is the table these steps share: a record's name finds the
 * member holding its node and also yields the node's change event key. Values come in through
 * CopyValuesByName, which pairs nodes by name rather than by position.
 */
#include "settings/options/BaseSettings.h"

#include <string>

#include "framework/core/MemberDescriptor.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "settings/options/CVRTOptionNode.h"

namespace {

constexpr CID kOptionsMemberKey("m_Options");

void ApplyRecord(COptionNode& node, const COptionRecord& record) {
  node.SetName(record.name);
  node.m_nNodeType = record.nodeType;
  node.SetValue(record.defaultValue);
  node.m_cidCaption = record.captionKey;
  node.m_cidDescription = record.descriptionKey;
}

}  // namespace

namespace qv {

CID ChangeEventKeyOf(std::string_view name) { return CID("M_On" + std::string(name) + "Changed"); }

}  // namespace qv

void CBaseSettings::PostConstruct() {
  CStdFunc::PostConstruct();
  BuildDefaultTree();
}

void CBaseSettings::InitMembers() {
  CStdFunc::InitMembers();
  ClearOptions();
}

void CBaseSettings::BuildDefaultTree() {
  // While the tree is put together its own linking is no change anyone is told
  // of, and once it stands it counts as unchanged.
  const std::vector<COptionNodePtr> nodes = OwnNodes();
  for (const COptionNodePtr& node : nodes) node.Peek()->m_bCopying = true;
  CreateRootOption();
  BuildOptionTree();
  InitializeOptions();
  // The list was gathered before building, so exactly the nodes that were flagged are released. A
  // flag left set would make a later CopyValuesByName return before it notifies anyone.
  for (const COptionNodePtr& node : nodes) {
    node.Peek()->m_bCopying = false;
    node.Peek()->SettleChanges();
  }
}

// Members that hold no node are left out, so callers can use Peek without a null test.
std::vector<COptionNodePtr> CBaseSettings::OwnNodes() {
  std::vector<COptionNodePtr> nodes;
  if (m_Options.Peek()) nodes.emplace_back(m_Options.Peek());
  for (const COptionRecord& record : OptionRecords())
    if (COptionNode* node = OptionNode(record.name)) nodes.emplace_back(node);
  return nodes;
}

bool CBaseSettings::IsOptionName(const CID& key) const {
  for (const COptionRecord& record : OptionRecords())
    if (CID(record.name) == key) return true;
  return false;
}

void CBaseSettings::LSet(const DaValue& key, const DaValue& value) {
  if (!key.IsKey()) {
    QV_GENERAL_ERROR("CBaseSettings::LSet");
    return;
  }
  const CID member = key.GetKey();
  if (member != kOptionsMemberKey && !IsOptionName(member)) {
    CStdFunc::LSet(key, value);
    return;
  }
  // An option's own name gives null here, and so ends in the same error as a value that is no
  // option node.
  const COptionNodePtr loaded(member == kOptionsMemberKey ? qv::OptionNodeOf(value) : nullptr);
  if (!loaded.Peek()) {
    QV_GENERAL_ERROR("CBaseSettings::LSet");
    return;
  }
  // LinkPageTree appends without looking for links already there, so the tree is cleared before it
  // is built again. This comes after the check above: a refused value leaves the present options
  // untouched.
  ClearOptions();
  BuildDefaultTree();
  // The merge first looks for the root's own name in the loaded tree. When that name is not found
  // nothing is taken over and the defaults stay.
  m_Options->CopyValuesByName(loaded.Peek());
  UpgradeLoadedOptions(loaded.Peek());
}

int CBaseSettings::CopyFromOther(CFunc* other) {
  auto* source = dynamic_cast<CBaseSettings*>(other);
  // The class keys must be equal, so an object of another settings class is refused even though
  // the cast succeeds. The answer is 1 for failure and 0 for success.
  if (!source || source->GetClassKey() != GetClassKey()) {
    QV_GENERAL_ERROR("CBaseSettings::CopyFromOther");
    return 1;
  }
  CopyOptionsFrom(source);
  return HasPendingError() ? 1 : 0;
}

void CBaseSettings::CopyOptionsFrom(CBaseSettings* other) {
  if (other) m_Options->CopyValuesByName(other->Options());
}

// This version fills only the option members; the root's own fields are set by SetUpRoot.
void CBaseSettings::CreateRootOption() { ApplyOptionRecords(); }

void CBaseSettings::UpgradeLoadedOptions(COptionNode*) {}

void CBaseSettings::ClearOptions() {
  for (const COptionRecord& record : OptionRecords())
    if (COptionNode* node = OptionNode(record.name)) node->Clear();
  if (COptionNode* root = m_Options.Peek()) root->Clear();
}

// The sign is tested before the cast, since a negative index would become a huge size_t. With 3
// records, 0 to 2 give a pointer into the table itself and 3 gives null.
const COptionRecord* CBaseSettings::GetOptionRecord(int32_t index) const {
  const std::span<const COptionRecord> records = OptionRecords();
  return index >= 0 && static_cast<size_t>(index) < records.size()
             ? &records[static_cast<size_t>(index)]
             : nullptr;
}

// Searches the member table, not the tree, so it also finds nodes that are not linked yet.
// LinkPageTree depends on that.
COptionNode* CBaseSettings::OptionNode(std::string_view name) {
  const CMemberDescriptor* member = FindMemberDescriptor(GetMemberTable(), CID(name));
  return member ? qv::OptionNodeOf(member->Get(this)) : nullptr;
}

void CBaseSettings::ApplyOptionRecords() {
  for (const COptionRecord& record : OptionRecords()) {
    COptionNode* node = OptionNode(record.name);
    if (!node) continue;
    ApplyRecord(*node, record);
    node->m_cidChangeEvent = qv::ChangeEventKeyOf(record.name);
  }
}

void CBaseSettings::ApplyRecordDefaults(COptionNode* pageRoot, int32_t page, bool all) {
  if (!pageRoot) return;
  for (const COptionRecord& record : OptionRecords()) {
    if (!all && record.page != page) continue;
    // The search starts at the page's node, so a record of the right page whose node lies outside
    // that subtree is passed over.
    const COptionNodePtr node = pageRoot->GetByName(record.name);
    if (node.Peek()) node.Peek()->ResetValue(record.defaultValue);
  }
}

void CBaseSettings::AddOptionsFromRecords(COptionNode* parent,
                                          std::span<const COptionRecord> records) {
  for (const COptionRecord& record : records) {
    COptionNodePtr node = parent->GetByName(record.name);
    if (node.Peek()) {
      ApplyRecord(*node.Peek(), record);
      node.Peek()->m_wpParent.Assign(parent);
    } else {
      // CreateChildNode fills in everything ApplyRecord would, which leaves only the event key and
      // the merge mode for both branches.
      node = parent->CreateChildNode(record.nodeClass, record.name, record.nodeType,
                                     record.captionKey, record.descriptionKey, record.defaultValue);
      if (!node.Peek()) continue;
    }
    node.Peek()->m_cidChangeEvent = qv::ChangeEventKeyOf(record.name);
    // With mode 0 CopyValuesByName skips MergeChildrenByName, so this node's own merge neither
    // adds nor removes children.
    node.Peek()->m_nListMergeMode = 0;
  }
}

void CBaseSettings::InitializeVirtualChildrenOptionsForEach(
    COptionNode* node, const std::function<CSPtr()>& supplier) {
  if (!node) return;
  // A choice node answers its shared list as its children, so walking on would treat the choices
  // as options of this tree.
  if (auto* choice = dynamic_cast<CCVRTOptionNode*>(node)) {
    const CSPtr choices = supplier();
    choice->SetChoices(dynamic_cast<CUnivList*>(choices.Get()));
    return;
  }
  for (const COptionNodePtr& child : node->ChildNodes())
    InitializeVirtualChildrenOptionsForEach(child.Peek(), supplier);
}

void CBaseSettings::SetUpRoot(int32_t internalType, std::string_view name, const CID& captionKey,
                              int32_t nodeType) {
  COptionNode* root = m_Options.GetSafeFuncPtr();
  root->m_nInternalType = internalType;
  root->SetName(name);
  root->m_nNodeType = nodeType;
  root->SetValue("");
  root->m_cidCaption = captionKey;
  root->m_cidDescription = NullCID;
  root->m_cidChangeEvent = qv::ChangeEventKeyOf(name);
}

void CBaseSettings::LinkPageTree(std::span<const qv::COptionPageLink> links) {
  // A parent that is not found drops its whole link, a missing child only itself.
  for (const qv::COptionPageLink& link : links) {
    COptionNode* parent = link.parent ? OptionNode(link.parent) : m_Options.GetSafeFuncPtr();
    if (!QV_CHECK(parent != nullptr)) continue;
    for (const char* name : link.children)
      if (COptionNode* child = OptionNode(name); QV_CHECK(child != nullptr))
        parent->AddChildNode(child);
  }
}
