// The sync graph: one node per synchronisation session, with edges from each
// session to the sessions that came before it. Whether one stored state is
// newer than another is asked of it by reachability over those edges.
#pragma once

#include <cstdint>

#include "framework/containers/UnivMap.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/FuncWEvents.h"
#include "framework/core/StdFunc.h"

// The session that stands for the state before any synchronisation. Its two
// 64-bit words are little-endian on every host: 0xCD0CD662FB884F8A, then
// 0xB3BFB069E1D30000.
inline constexpr CID BaseSessionID(std::array<uint8_t, 16>{0x8A, 0x4F, 0x88, 0xFB, 0x62, 0xD6, 0x0C,
                                                           0xCD, 0x00, 0x00, 0xD3, 0xE1, 0x69, 0xB0,
                                                           0xBF, 0xB3});

// Session ID of an earlier session -> strong reference to its node.
class CGraphEdges : public CUnivMap {
  QV_DECLARE_CLASS(CGraphEdges, CUnivMap)
};

class CGraphNode : public CStdFunc {
  QV_DECLARE_CLASS(CGraphNode, CStdFunc)
 public:
  // The node's level as an integer; false when it has none.
  bool GetLevel(uint64_t& level) const;
  // The level, 0 when it has none.
  uint64_t LevelOrZero() const;
  CGraphEdges* Edges() const { return m_EdgesToNodesBeforePtr.Peek(); }

  CID m_SyncSessionID = NullCID;
  CTTPtr<CGraphEdges> m_EdgesToNodesBeforePtr;
  DaValue m_DaCleanUpHelper;
  DaValue m_DaNodeLevel;
  CID m_IDColor = NullCID;
};

class CSyncGraph : public CFuncWEvents {
  QV_DECLARE_CLASS(CSyncGraph, CFuncWEvents)
 public:
  void AddGraphEdge(const CID& later, const CID& earlier);
  // Every node that had an edge to the removed one gets all of its edges, so
  // no later session loses its history; the head is never removed.
  void RemoveGraphNode(const CID& session);
  CTTPtr<CUnivMap> GetAllNodesMap();
  // Enters the node and everything it reaches, depth first.
  void AddNodeToAllGraphNodesMap(CGraphNode* node);
  void RecalculateNodeLevels();
  // Whether `target` is reached from `start` over the edges, searching no
  // node whose level is `bound` or more; visited nodes keep the colour.
  bool CanReachSyncGraphNode2(CGraphNode* start, CGraphNode* target, const CID& colour,
                              uint64_t bound);
  // The clean-up's order of two values holding nodes: -1, 0 or 1.
  static int CompareGraphNodesForCleanUp(const DaValue& first, const DaValue& second);
  // 1, or 0 when the read graph was emptied because an error is pending.
  int OnAfterRead();
  int Deserialize(CReadingContext& context) override;

  // The node of the session in the map of all nodes; null when there is none.
  CGraphNode* FindNode(const CID& session) const;
  CGraphNode* GetHead() const { return m_HeadNodePtr.Peek(); }
  void SetHead(CGraphNode* head) { m_HeadNodePtr = CTTPtr<CGraphNode>(head); }

  void MToString(DaValueList& in, DaValueList& out);

  CTTPtr<CGraphNode> m_HeadNodePtr;
  CTTPtr<CUnivMap> m_AllNodesMapPtr;

 private:
  void MarkLevels(CGraphNode* node, uint64_t level, uint64_t budget);
};

// A new node of the session, not yet in any graph.
CTTPtr<CGraphNode> NewGraphNode(const CID& session);
