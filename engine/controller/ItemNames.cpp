// An item's names and paths as the user reads them, and the names that are
// never synchronised.
#include "attributes/AttributeHelpers.h"
#include "engine/concrete/AlwaysExcludedNames.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/solution/ChildEntries.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"

namespace {

using qv::solution::EntriesOf;

// The separator of the path followed by its readable name below the root.
bool PathTextFromRoot(qv::ISyncPathAttribute* path, std::string& text) {
  qv::ComPtr<qv::ISyncAttribute> name;
  if (!path || qv::Failed(path->GetHumanReadableNameFromRoot(name.Out())) || !name) return false;
  std::string below;
  if (qv::Failed(qv::GetStringAttributeText(name.Get(), below))) return false;
  const char* separator = nullptr;
  // A path that cannot tell its separator is no failure: the name then stands without one. The
  // assignment also clears whatever the caller had in the text.
  text = qv::Succeeded(path->GetPathSeparator(&separator)) && separator ? separator : "";
  text += below;
  return true;
}

}  // namespace

// An empty name is never excluded. The parent is looked up only for names whose rule depends on
// it, which spares the other names that work.
bool CSlnDoItemSync::IsAlwaysExcludedItem(const std::string& name) {
  if (name.empty()) return false;
  std::string parentName;
  if (qv::DependsOnParentName(name)) {
    const CTTPtr<CSlnDoItemSync> parent = GetParentItem();
    // A parent whose name cannot be read leaves the item not excluded. An item without a parent is
    // still checked, with an empty parent name.
    if (parent.Peek() && !parent.Peek()->GetHumanRedableItemName(parentName)) return false;
  }
  return qv::IsAlwaysExcludedName(name, parentName);
}

// The root has an empty name, and that counts as success. A missing copies object raises an error,
// while having no available copy just answers false.
bool CSlnDoItemSync::GetHumanRedableItemName(std::string& name) {
  if (IsRootItem()) {
    name.clear();
    return true;
  }
  CSlnConcreteItems* copies = m_SlnConcreteItemsPtr.Peek();
  if (!copies) {
    QV_GENERAL_ERROR("CSlnDoItemSync::GetHumanRedableItemName");
    return false;
  }
  CSlnConcreteItem* copy = copies->GetFirstAvailableItem();
  return copy && copy->GetHumanReadableName(name);
}

// Follows the same rules as GetHumanRedableItemName for the root and for missing copies. Once a
// copy is found, though, a location or text that cannot be had raises an error.
bool CSlnDoItemSync::GetHumanRedableItemNameFromRoot(std::string& text) {
  constexpr const char* kPlace = "CSlnDoItemSync::GetHumanRedableItemNameFromRoot";
  if (IsRootItem()) {
    text.clear();
    return true;
  }
  CSlnConcreteItems* copies = m_SlnConcreteItemsPtr.Peek();
  if (!copies) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  CSlnConcreteItem* copy = copies->GetFirstAvailableItem();
  if (!copy) return false;
  qv::ComPtr<qv::ISyncPathAttribute> path;
  if (!copy->GetItemLocation(path) || !path || !PathTextFromRoot(path.Get(), text)) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  return true;
}

// Finds the path under which the item is really kept. A plain copy in any ready tree supplies its
// own location; failing that, the storage of the first layered copy builds the path from the
// readable name. With withParent false, the storage gets a null parent.
bool CSlnDoItemSync::CreateRealPath(qv::ComPtr<qv::ISyncPathAttribute>& path, bool withParent) {
  constexpr const char* kPlace = "CSlnDoItemSync::CreateRealPath";
  const std::vector<CSlnConcreteItems::FolderCopy>* copies = GetConcreteItemsList();
  if (!copies) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  CSlnConcreteItem* first = nullptr;
  for (const CSlnConcreteItems::FolderCopy& entry : *copies) {
    CSlnConcreteItem* copy = CopyOf(entry);
    if (!copy || !copy->IsExistingAndTreeReady()) continue;
    // A tree without the per-item archive layer keeps the item under its plain path.
    if (copy->GetSecurityLayerState() == 0) return copy->GetItemLocation(path);
    // Only remembered, not used yet: a plain copy later in the list still takes precedence.
    if (!first) first = copy;
  }
  if (!first) return false;
  CSyncItemBaseCharacteristics* state = first->m_SyncItemCharacteristicsPtr.Peek();
  if (!state) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  qv::ComPtr<qv::ISyncPhysicalSystem> storage;
  if (!first->GetPhysicalSystem(storage)) return false;
  const auto layer = storage ? qv::QueryAs<qv::ISyncStorage>(storage) : nullptr;
  if (!layer) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  // Starts at 1, so a storage that fails to answer is treated as needing a path of its own. Only a
  // clear 0 lets the copy's location serve.
  int32_t needed = 1;
  if (qv::Succeeded(layer->NeedsStoragePathAttribute(&needed)) && needed == 0)
    return first->GetItemLocation(path);
  std::string name;
  if (!state->GetHumanReadableName(first->AsTreeItem(), name)) return false;
  qv::ComPtr<qv::ISyncPathAttribute> parent;
  if (withParent) {
    // The parent comes from the copy's own location, and only the last part of the path is made
    // from the readable name.
    qv::ComPtr<qv::ISyncPathAttribute> own;
    if (!first->GetItemLocation(own) || !own || qv::Failed(own->GetParentPath(parent.Out())))
      return false;
  }
  qv::ComPtr<qv::ISyncAttribute> nameAttribute;
  if (qv::Failed(qv::MakeStringAttribute(NullCID, name.c_str(), nameAttribute))) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  // Drops any path the caller passed in, so the test after the call sees only what the storage
  // made. Success with a null path still counts as failure.
  path.Reset();
  return qv::Succeeded(
             layer->CreateStoragePathAttribute(0, nameAttribute.Get(), parent.Get(), path.Out())) &&
         path;
}

// Differs from GetHumanRedableItemNameFromRoot in the source of the path: CreateRealPath looks
// through the copies, instead of taking the location of the first available one.
bool CSlnDoItemSync::GetRealHumanRedableItemNameFromRoot(std::string& text) {
  if (IsRootItem()) {
    text.clear();
    return true;
  }
  qv::ComPtr<qv::ISyncPathAttribute> path;
  if (!CreateRealPath(path, true)) return false;
  if (!path || !PathTextFromRoot(path.Get(), text)) {
    QV_GENERAL_ERROR("CSlnDoItemSync::GetRealHumanRedableItemNameFromRoot");
    return false;
  }
  return true;
}

// The path in one given tree, in the form its physical system shows to the user. Each step needs
// the result of the one before, so the chain stops at the first failure, and all failures end in
// the same error.
bool CSlnDoItemSync::CreateFullPathBySuperTree(CSyncSuperTreeDoc* superTree, std::string& text) {
  constexpr const char* kPlace = "CSlnDoItemSync::CreateFullPathBySuperTree";
  CSlnConcreteItem* copy = m_SlnConcreteItemsPtr.Peek() && superTree
                               ? GetConcreteItemBySuperTree(DaValue::Weak(superTree))
                               : nullptr;
  qv::ComPtr<qv::ISyncPhysicalSystem> storage;
  qv::ComPtr<qv::ISyncPathAttribute> path;
  qv::ComPtr<qv::ISyncAttribute> readable;
  if (!copy || !copy->GetPhysicalSystem(storage) || !storage || !copy->GetItemLocation(path) ||
      !path || qv::Failed(storage->GetHumanReadablePath(path.Get(), readable.Out())) || !readable ||
      qv::Failed(qv::GetStringAttributeText(readable.Get(), text))) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  return true;
}

// The form for messages: it always yields a text, which is empty for the root and when no name can
// be read.
std::string CSlnDoItemSync::CreateFullPathBySuperTree() {
  std::string text;
  if (!GetHumanRedableItemNameFromRoot(text)) text.clear();
  return text;
}

// The root and an unreadable path leave the output without a value, rather than with an empty
// string.
void CSlnDoItemSync::MToPathFromRoot(DaValueList&, DaValueList& out) {
  std::string path;
  if (!IsRootItem() && GetHumanRedableItemNameFromRoot(path)) out.SetDef(DaValue(NewStringObject(path)));
}

// The root answers with an empty string. Given a super tree, the name comes from that tree's copy;
// otherwise it comes from the first available one.
void CSlnDoItemSync::MToFilename(DaValueList& in, DaValueList& out) {
  std::string name;
  if (!IsRootItem()) {
    if (!m_SlnConcreteItemsPtr.Peek()) {
      QV_GENERAL_ERROR("CSlnDoItemSync::MToFilename");
      return;
    }
    const DaValue superTree = in.LookupByKey(PR_Def);
    CSlnConcreteItem* copy = superTree.IsObject()
                                 ? GetConcreteItemBySuperTree(superTree)
                                 : m_SlnConcreteItemsPtr.Peek()->GetFirstAvailableItem();
    // With no tree given and no copy available there is no answer at all. With a tree given, a
    // missing copy still answers an empty string.
    if (!superTree.IsObject() && !copy) return;
    if (copy && copy->m_SyncItemCharacteristicsPtr.Peek()) copy->GetHumanReadableName(name);
  }
  out.SetDef(DaValue(NewStringObject(name)));
}
