// CBaseSettings: the base of the settings objects. Each option is a node held
// in a member of the option's name; "m_Options" is the root of the tree the
// nodes are linked into. The tree is always the class's own, built from its
// option table with every option at its default: a tree loaded from a file
// only lends its values, which are merged in by name.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "framework/core/StdFunc.h"
#include "settings/options/OptionNode.h"
#include "settings/options/OptionRecord.h"

namespace qv {

// Internal types by which code finds the nodes of a settings tree.
inline constexpr int32_t kInternalTypeAppRoot = 2;
inline constexpr int32_t kInternalTypePresentationPage = 3;
inline constexpr int32_t kInternalTypeEventsPage = 4;
inline constexpr int32_t kInternalTypeNotificationsPage = 5;
inline constexpr int32_t kInternalTypeTreeRoot = 8;

// The change event of the option of that name: "M_On" + name + "Changed".
CID ChangeEventKeyOf(std::string_view name);

// One parent of a settings class's page tree and its children, by option
// name; a null parent names the root.
struct COptionPageLink {
  const char* parent;
  std::initializer_list<const char*> children;
};

}  // namespace qv

class CBaseSettings : public CStdFunc {
  QV_DECLARE_CLASS(CBaseSettings, CStdFunc)
 public:
  static constexpr int32_t kNodeTypeSettingsRoot = 10;

  // A complete default tree.
  void PostConstruct() override;
  void InitMembers() override;
  // An option tree under "m_Options" (what the settings reader hands over):
  // the default tree is built again and takes that tree's values by name; the
  // loaded tree is not kept. The option members and the root are the
  // object's own: other values for them are refused.
  void LSet(const DaValue& key, const DaValue& value) override;
  // A copy is a default tree with the other object's values.
  int CopyFromOther(CFunc* other) override;

  // Takes the other object's option values by name.
  virtual void CopyOptionsFrom(CBaseSettings* other);
  // Gives the option members their records.
  virtual void CreateRootOption();
  // Links the option nodes into the class's page tree.
  virtual void BuildOptionTree() = 0;
  // Nodes beyond the records: choices and the like.
  virtual void InitializeOptions() = 0;
  // After a merge, with the tree that was loaded.
  virtual void UpgradeLoadedOptions(COptionNode* loaded);
  virtual void ClearOptions();
  virtual std::span<const COptionRecord> OptionRecords() const = 0;
  // Restores the defaults of the page whose node "PR_Def" names.
  virtual void SetDefaultOptions(DaValueList& in, DaValueList& out) = 0;

  int32_t GetOptionCount() const { return static_cast<int32_t>(OptionRecords().size()); }
  // Null past the end.
  const COptionRecord* GetOptionRecord(int32_t index) const;
  COptionNode* Options() const { return m_Options.Peek(); }
  // The node the option member of that name holds; null when it holds none.
  COptionNode* OptionNode(std::string_view name);

  void ApplyOptionRecords();
  // The record defaults, of one page or of all, into the nodes of their names
  // below `pageRoot`: the values are replaced without counting or telling.
  void ApplyRecordDefaults(COptionNode* pageRoot, int32_t page, bool all);
  // Makes sure each record has a node below `parent`, created from the record when missing.
  static void AddOptionsFromRecords(COptionNode* parent, std::span<const COptionRecord> records);
  // Every choice option of the subtree gets the list the supplier gives;
  // their own choices are not walked into.
  static void InitializeVirtualChildrenOptionsForEach(COptionNode* node,
                                                      const std::function<CSPtr()>& supplier);

  void MSetDefaultOptions(DaValueList& in, DaValueList& out) { SetDefaultOptions(in, out); }

  CTTPtr<COptionNode> m_Options;

 protected:
  // The root's name, node type, empty value, keys and change event.
  void SetUpRoot(int32_t internalType, std::string_view name, const CID& captionKey,
                 int32_t nodeType = kNodeTypeSettingsRoot);
  // Appends the option nodes to their parents, in the order given.
  void LinkPageTree(std::span<const qv::COptionPageLink> links);

 private:
  void BuildDefaultTree();
  // The root and every option member's node.
  std::vector<COptionNodePtr> OwnNodes();
  bool IsOptionName(const CID& key) const;
};
