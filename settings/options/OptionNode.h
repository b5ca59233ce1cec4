// COptionNode: one node of an option tree. A node has a name, a value kept as
// text, its children, and what a page needs to show it (node type, caption,
// description, validation pattern). A change of a node's value or children
// fires its change event to its subscribers and then to those of each
// ancestor. Option trees belong to the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/containers/UnivList.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/FuncWEvents.h"

class COptionNode;
using COptionNodePtr = CTTPtr<COptionNode>;

class COptionNode : public CFuncWEvents {
  QV_DECLARE_CLASS(COptionNode, CFuncWEvents)
 public:
  COptionNode() = default;
  void PostConstruct() override;
  // After a read, and after a copy: see TakeValueText.
  int Deserialize(CReadingContext& context) override;
  int CopyFromOther(CFunc* other) override;

  // The list that holds the children; null when there is none.
  virtual CUnivList* GetChildList();
  // Back to the empty state; the object and its subscribers stay.
  virtual void Clear();
  // 1 when the text is taken. A different text installs a new value string
  // (holders of the old one keep the old text), counts the change and tells
  // the node and its ancestors; the same text only zeroes the change count.
  virtual int SetValue(std::string_view text);
  // Takes the text as the value without counting or telling anyone; a node
  // that reads its text keeps what it read in step.
  virtual void ResetValue(std::string_view text);

  std::string NameText() const;
  std::string ValueText() const;
  CSPtr GetName() const { return m_sName; }
  CSPtr GetValue() const { return m_Value; }
  CSPtr GetCaption() const { return m_spCaption; }
  // Null at the root and when the parent is gone.
  COptionNodePtr GetParent() const;
  void SetName(std::string_view name);
  // An integer as its decimal text, a string object as its text; 0 otherwise.
  int SetNodeValue(const DaValue& value);
  // Fires the change event of the node and of every ancestor that has one,
  // nearest first, except where a merge holds them back.
  void NotifyChangedUpwards();
  // Captions and descriptions of the subtree from their text keys.
  void LocalizeRecursive();
  void SetClickHandler(CFunc* handler);
  const std::string& GetValidationPattern() const { return m_sValidationPattern; }
  void SetValidationPattern(std::string_view pattern);
  // Clears the changed flags of the subtree: it counts as unchanged from here on.
  void SettleChanges();

  // The children in order; an entry that is not a live node is empty.
  std::vector<COptionNodePtr> ChildNodes();
  COptionNodePtr GetChildNodeByIndex(int64_t index);
  // Depth-first: the node itself, then its children in order.
  COptionNodePtr GetByName(std::string_view name);
  // Among the direct children only.
  COptionNodePtr GetByValue(std::string_view value);
  // From `position` on; the position after the child found (its own when it is
  // the last), null when none is found.
  Position GetNextNodeByInternalType(int32_t type, Position position, COptionNodePtr& found);
  bool MoveNodeUp(COptionNode* child);
  bool MoveNodeDown(COptionNode* child);
  bool MoveNodeLast(COptionNode* child);
  void AddChildNode(COptionNode* child);
  // Before `before`; first when it is null, last when it is no child.
  void InsertChildNode(COptionNode* child, COptionNode* before);
  COptionNodePtr CreateChildNode(const CID& classKey, std::string_view name, int32_t nodeType,
                                 const CID& captionKey, const CID& descriptionKey,
                                 std::string_view value);
  COptionNodePtr CreateChildNodeBefore(COptionNode* before, const CID& classKey,
                                       std::string_view name, int32_t nodeType,
                                       const CID& captionKey, const CID& descriptionKey,
                                       std::string_view value);
  // Asks the new-child handler for a child (with `arguments`, or this node
  // when there are none); null without a handler.
  COptionNodePtr AddNewChild(const DaValueList* arguments, COptionNode* before);
  bool RemoveChildNode(COptionNode* child);
  void RemoveChildByName(std::string_view name);
  // Removes every child; a change when there was one.
  void RemoveAllChildNodes();

  // The merge of a loaded tree into this one by name: each changed node fires
  // once, when the merge of its subtree ends.
  void CopyValuesByName(COptionNode* source);
  void MergeChildrenByName(COptionNode* source);
  // Adds a copy of a node of another tree, made by the new-child handler when there is one.
  void CreateCopyAndAddNode(COptionNode* source);
  // Same shape, names (unless ignored) and values; a node of `other` named
  // `stopName` matches anything.
  bool IsEquivalent(COptionNode* other, bool ignoreNames, COptionNodePtr& found,
                    std::string_view stopName);
  // A descendant that matches `pattern`, names ignored.
  bool FindEquivalentNode(COptionNode* pattern, COptionNodePtr& found);

  void MGetNodeName(DaValueList& in, DaValueList& out);
  void MGetNodeType(DaValueList& in, DaValueList& out);
  void MGetCollapsibleState(DaValueList& in, DaValueList& out);
  void MGetNodeValue(DaValueList& in, DaValueList& out);
  void MGetNodeCaption(DaValueList& in, DaValueList& out);
  void MGetNodeDescription(DaValueList& in, DaValueList& out);
  void MSetNodeValue(DaValueList& in, DaValueList& out);
  void MGetNodeParent(DaValueList& in, DaValueList& out);
  void MGetFirstItem(DaValueList& in, DaValueList& out);
  void MGetLastItem(DaValueList& in, DaValueList& out);
  void MGetNextItem(DaValueList& in, DaValueList& out);
  void MGetPrevItem(DaValueList& in, DaValueList& out);
  void MGetNodeByIndex(DaValueList& in, DaValueList& out);
  void MGetNodeByName(DaValueList& in, DaValueList& out);
  void MGetNodeByValue(DaValueList& in, DaValueList& out);
  void MIsEquivalentNode(DaValueList& in, DaValueList& out);
  void MButtonPressed(DaValueList& in, DaValueList& out);

  CSPtr m_sName;                // string object; the key of the lookups and merges by name
  CSPtr m_Value;                // string object; replaced, never edited
  CTTPtr<CUnivList> m_lNodes;   // the children, in display order
  int32_t m_nNodeType = 0;      // how a page shows the node
  int32_t m_nInternalType = 0;  // how code finds the node
  int32_t m_nCollapsibleState = 0;
  CSPtr m_spCaption;  // string objects: localised texts
  CSPtr m_spDescription;
  CID m_cidCaption = NullCID;  // text keys; the null key means none
  CID m_cidDescription = NullCID;
  CID m_cidChangeEvent = NullCID;  // fired when the node or a descendant changes
  uint64_t m_nChangeCount = 0;
  // 0: a merge takes values only; otherwise it merges the children by name too,
  // and with kMergeRemovesMissing removes children the source lacks.
  int32_t m_nListMergeMode = 0;
  bool m_bChanged = false;
  bool m_bChildChanged = false;
  bool m_bCopying = false;  // a merge into this node runs: its events wait
  CTTPtr<COptionNode, CWPtr> m_wpParent;
  CWPtr m_wpChildAddedHandler;  // callable objects, invoked with positional lists
  CWPtr m_wpNewChildHandler;
  CWPtr m_wpClickHandler;
  std::string m_sValidationPattern;

  static constexpr int32_t kMergeChildren = 1;
  static constexpr int32_t kMergeRemovesMissing = 2;

 protected:
  // The copy operation's common part: members, then the node's own fields.
  void CopyFrom(COptionNode* source);
  // The value text came in by a read or a copy, not through SetValue: a node
  // that reads its text takes it in here.
  virtual void TakeValueText() {}
  // Installs the text as a new value string and tells the tree.
  void ReplaceValue(std::string_view text);

 private:
  CUnivList* ChildListOrReport(const char* place);
  Position PositionOf(COptionNode* child);
  bool MoveNextTo(COptionNode* child, bool up, const char* place);
  void LinkChild(COptionNode* child, COptionNode* before, bool append, const char* place);
  void MarkChanged();
  void TellChildAdded(COptionNode* child, bool withFlag);
};

namespace qv {

// The live option node a value holds, or null.
COptionNode* OptionNodeOf(const DaValue& value);
// The items of a child list; an item that is not a live node gives an empty entry.
std::vector<COptionNodePtr> OptionNodesOf(CUnivList* list);

}  // namespace qv
