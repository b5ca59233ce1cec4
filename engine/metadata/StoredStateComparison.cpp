#include "engine/metadata/StoredStateComparison.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "attributes/SyncAttributes.h"
#include "engine/metadata/LocationOnSyncGraph.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "framework/core/CachedCast.h"
#include "platform/ComPtr.h"
#include "settings/documents/SerializedChildren.h"

namespace qv {
namespace {

// What the writer passes over: null and weak values, and objects that need
// no storing.
void KeepStoredChildren(CSerializedChildren& children) {
  std::erase_if(children.children, [](const CSerializedChildren::Child& child) {
    if (child.text) return false;
    return !child.value.IsNotNull() || child.value.IsWeak() ||
           (child.value.IsObject() && !child.value.GetPtr()->NeedsSerialization());
  });
}

// The keys as the writer writes them: a name key, an integer, or none.
bool KeysAlike(const DaValue& a, const DaValue& b) {
  if (a.IsKey() || b.IsKey()) return a.IsKeyEqual(b);
  if (a.IsInteger() || b.IsInteger()) return a.IsInteger() && b.IsInteger() && a == b;
  return true;
}

// A storage attribute as the writer writes it: its kind and its value.
std::optional<std::pair<int, std::string>> AttributeForm(IComUnknown* com) {
  uint64_t number = 0;
  if (const auto time = QueryAs<ISyncFileTimeAttribute>(com))
    return Succeeded(time->Get(&number)) ? std::optional(std::pair(1, std::to_string(number)))
                                         : std::nullopt;
  if (const auto count = QueryAs<ISyncNumberAttribute>(com))
    return Succeeded(count->Get(&number)) ? std::optional(std::pair(2, std::to_string(number)))
                                          : std::nullopt;
  if (const auto string = QueryAs<ISyncStringAttribute>(com)) {
    const char* held = nullptr;
    if (Failed(string->GetText(&held))) return std::nullopt;
    return std::pair(3, std::string(held ? held : ""));
  }
  return std::nullopt;
}

class CStoredTreeComparison {
 public:
  explicit CStoredTreeComparison(const StoredRecordFilter& passOver) : m_PassOver(passOver) {}

  bool Run(CSyncItemBaseCharacteristics& now, CSyncItemBaseCharacteristics& stored) {
    m_Pending.push_back({CSPtr(&now), CSPtr(&stored), nullptr, nullptr});
    while (!m_Pending.empty()) {
      const Pair pair = std::move(m_Pending.back());
      m_Pending.pop_back();
      if (!RecordsAlike(pair)) return false;
    }
    return true;
  }

 private:
  // Two objects in the same place of both trees; for two children maps, the
  // states that hold them.
  struct Pair {
    CSPtr a, b;
    CSyncItemBaseCharacteristics* aParent;
    CSyncItemBaseCharacteristics* bParent;
  };

  bool RecordsAlike(const Pair& pair) {
    CFunc& a = *pair.a.Get();
    CFunc& b = *pair.b.Get();
    if (&a == &b) return true;
    const int aStored = a.NeedsSerialization(), bStored = b.NeedsSerialization();
    if (aStored != bStored) return false;
    if (!aStored) return true;
    if (!(a.GetClassKey() == b.GetClassKey())) return false;
    // The last check is all a run that changed nothing moves.
    if (const auto* aPlace = CachedCast<CLocationOnSyncGraph>(&a)) {
      const auto* bPlace = CachedCast<CLocationOnSyncGraph>(&b);
      return bPlace && aPlace->m_SessionIDBeforeChange == bPlace->m_SessionIDBeforeChange &&
             aPlace->m_SessionIDAfterChange == bPlace->m_SessionIDAfterChange;
    }
    // The lists keep their room from record to record.
    CSerializedChildren& aChildren = m_AChildren;
    CSerializedChildren& bChildren = m_BChildren;
    aChildren.children.clear();
    bChildren.children.clear();
    if (!a.Serialize(aChildren) || !b.Serialize(bChildren)) return false;
    KeepStoredChildren(aChildren);
    KeepStoredChildren(bChildren);
    PassOver(aChildren, pair.aParent);
    PassOver(bChildren, pair.bParent);
    if (aChildren.children.size() != bChildren.children.size()) return false;
    for (size_t i = 0; i < aChildren.children.size(); ++i)
      if (!ChildrenAlike(aChildren.children[i], bChildren.children[i])) return false;
    return true;
  }

  // The children of a state's children map that the filter passes over.
  void PassOver(CSerializedChildren& children, CSyncItemBaseCharacteristics* parent) {
    if (!parent) return;
    std::erase_if(children.children, [&](const CSerializedChildren::Child& child) {
      CSyncItemBaseCharacteristics* record = AsCharacteristics(child.value);
      return record && m_PassOver(*record, *parent);
    });
  }

  bool ChildrenAlike(const CSerializedChildren::Child& a, const CSerializedChildren::Child& b) {
    if (a.text || b.text) return a.text == b.text;
    if (!KeysAlike(a.key, b.key)) return false;
    // Equal numbers and keys are equal texts; any other member by its text.
    const bool plain = (a.value.IsInteger() && b.value.IsInteger()) ||
                       (a.value.IsKey() && b.value.IsKey());
    if (plain && a.value == b.value) return true;
    if (a.key.IsKey() && a.owner && b.owner) {
      const int aText = a.owner->MemberToText(a.key.GetKey(), m_AText);
      const int bText = b.owner->MemberToText(b.key.GetKey(), m_BText);
      if (aText || bText) return aText && bText && m_AText == m_BText;
    }
    if (a.value.IsObject() || b.value.IsObject()) {
      if (!a.value.IsObject() || !b.value.IsObject()) return false;
      const bool children = a.key.IsKeyEqual(DaValue(kKeyChildrenMap));
      m_Pending.push_back({a.value.GetSPtr(), b.value.GetSPtr(),
                           children ? LiveCast<CSyncItemBaseCharacteristics>(a.owner) : nullptr,
                           children ? LiveCast<CSyncItemBaseCharacteristics>(b.owner) : nullptr});
      return true;
    }
    if (plain) return false;
    if (a.value.IsCom() && b.value.IsCom()) {
      const auto aForm = AttributeForm(a.value.GetCom());
      return aForm && aForm == AttributeForm(b.value.GetCom());
    }
    return false;
  }

  const StoredRecordFilter& m_PassOver;
  // Held: a record may hand over objects made for the visit alone.
  std::vector<Pair> m_Pending;
  std::string m_AText, m_BText;
  CSerializedChildren m_AChildren, m_BChildren;
};

}  // namespace

bool IsStoredAlike(CSyncItemBaseCharacteristics& now, CSyncItemBaseCharacteristics& stored,
                   const StoredRecordFilter& passOver) {
  return CStoredTreeComparison(passOver).Run(now, stored);
}

}  // namespace qv
