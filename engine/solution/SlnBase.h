// CSlnBase: a node of the solution tree, the base of every engine object. A
// node holds its children strongly and its parent weakly, and moves from its
// current state towards its target state: even states are resting states, the
// odd state just below an even one means working towards it. A node that
// waits stays in its odd state; the step that ends the wait moves it on.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "framework/core/FuncWEvents.h"

namespace qv {
class IItemNode;
}

// A member of a derived class that holds one child solution; the child's key
// is the member's key.
inline constexpr uint32_t MEMBER_CHILD_SOLUTION = 0x80000000;

inline constexpr CID M_SolutionTreeLookup("M_SolutionTreeLookup");
inline constexpr CID M_OnFinishedAsyncOperation("M_OnFinishedAsyncOperation");
inline constexpr CID M_GetStatusAttribute("M_GetStatusAttribute");
inline constexpr CID M_GetAggregatedGeneralStatus("M_GetAggregatedGeneralStatus");
inline constexpr CID M_OnStatusAttributeChanged("M_OnStatusAttributeChanged");

class CSlnBase : public CFuncWEvents {
  QV_DECLARE_CLASS(CSlnBase, CFuncWEvents)
 public:
  static constexpr int32_t kInactive = 0;
  static constexpr int32_t kIdle = 256;
  static constexpr int32_t kOperationRunning = 4095;
  static constexpr int32_t kOperationDone = 4096;
  // Status attributes 1 to 7 are the general status levels.
  static constexpr int32_t kHighestGeneralStatus = 7;

  // Just before destruction: a node still in the tree leaves it deactivated,
  // then its children go, then its object ID.
  void UnregisterObjectID() override;
  // The parent comes without a search of the member table: the message views
  // read it for the item of every message they walk.
  DaValue GetMember(const DaValue& key) override;

  // In slot order.
  // Passes the message up to the node that shows messages.
  virtual void AddUserMessage(const CSPtr& message, int32_t flags);
  virtual int32_t GetStatusAttribute(int32_t index);
  // The highest general status level whose attribute is set; 0 when none is.
  virtual int32_t GetAggregatedGeneralStatus();
  virtual void SetStatusAttribute(int32_t index, int32_t value);
  virtual void OnChildStatusAttributeChanged(const CSPtr& child, int32_t index);
  // Stores the child under the key (a child held there before is removed),
  // makes this node its parent and activates it.
  virtual void ActivateChildSolution(const DaValue& key, const CSPtr& child);
  // Deactivates and unlinks the child under the key, then drops it.
  virtual void RemoveChildSolution(const DaValue& key);
  virtual void ActivateSolution();
  virtual void DeactivateSolution();
  // Key -> child; none when the node has no children.
  virtual CSPtr GetChildSolutionsMap();
  virtual CSPtr GetChildSolution(const DaValue& key);
  // None removes the child.
  virtual void SetChildSolution(const DaValue& key, const CSPtr& child);
  virtual void SetTargetState(int32_t state);
  virtual void ResetSolutionState();
  // Starts the work of the next stage; the plain node reaches any target in one step.
  virtual void ContinueToTargetState();
  virtual void SetCurrentState(int32_t state);
  virtual void OnPostStateChange(int32_t previousState);
  virtual void OnTargetStateChange(int32_t previousTarget);
  virtual void OnChildPostStateChange(const CSPtr& child, int32_t previousState);

  // The keys of the children, in the map's order; a node that keeps its
  // children otherwise answers without making the map.
  virtual std::vector<DaValue> GetChildSolutionKeys();
  void RemoveAllChildSolutions();
  // Stores a changed attribute and tells the parent and the subscribers.
  void SetStatusAttributeAndNotify(int32_t index, int32_t value);
  // The nearest item above the node; none when the climb ends first.
  CIPtr<qv::IItemNode> FindAncestorItem();
  // The parent while it lives.
  CSlnBase* Parent() const;

  int32_t CurrentState() const { return m_CurrentState; }
  int32_t TargetState() const { return m_TargetState; }

  // "PR_Def" = class key -> "PR_Def" = the node: climbs to a node that answers.
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out);
  // "PR_StreamCharacteristics" -> "PR_Def": the node's text form.
  void MToString(DaValueList& in, DaValueList& out);
  // Resumes the climb; errors it leaves are discarded and the node falls back to idle.
  void MOnFinishedAsyncOperation(DaValueList& in, DaValueList& out);
  // "PR_Def" = index (not an integer: 0) -> "PR_Def".
  void MGetStatusAttribute(DaValueList& in, DaValueList& out);
  void MGetAggregatedGeneralStatus(DaValueList& in, DaValueList& out);

  CWPtr m_ParentSolutionPtr;  // a CSlnBase; none outside the tree
  int32_t m_CurrentState = 0;
  int32_t m_TargetState = 0;
};

// The live CSlnBase a value refers to, or null.
CSlnBase* AsSolution(const DaValue& value);
