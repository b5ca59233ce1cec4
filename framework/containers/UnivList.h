// CUnivList: values in order, duplicates allowed. Fires no events.
#pragma once

#include "framework/containers/FuncListBase.h"

class CUnivList : public CFuncListBase {
  QV_DECLARE_CLASS(CUnivList, CFuncListBase)
 public:
  CUnivList() = default;

  void SetAt(Position position, const DaValue& value) { LSetAt(position, value); }
  const DaValue& GetAt(Position position) const { return GetValueAt(position); }
  // The n-th item from the head, counting from 0; null when out of range.
  Position FindIndex(int64_t index) const { return m_Items.NodeAt(index); }

  void MGetFirstItem(DaValueList& in, DaValueList& out) { MGetHead(in, out); }
  void MGetLastItem(DaValueList& in, DaValueList& out) { MGetTail(in, out); }
  // The value after (before) the first item from the head equal to "PR_Def".
  void MGetNextItem(DaValueList& in, DaValueList& out);
  void MGetPrevItem(DaValueList& in, DaValueList& out);

 private:
  void NeighbourOfFirst(const DaValueList& in, DaValueList& out, bool after) const;
};
