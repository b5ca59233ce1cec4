// CSyncGroupDoc: one group of jobs in the profile: its name, its jobs in
// display order and whether the profile page shows it expanded. The group's
// status, the highest general status of its jobs, is kept by the profile
// runner and not stored.
#pragma once

#include <cstdint>

#include "framework/containers/UnivList.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"

class CSyncGroupDoc : public CStdFunc {
  QV_DECLARE_CLASS(CSyncGroupDoc, CStdFunc)
 public:
  static constexpr int32_t kCollapsed = 0;
  static constexpr int32_t kExpanded = 1;

  // A new group is expanded and has status 0.
  void PostConstruct() override;

  CSPtr m_spGroupName;  // string object
  int32_t m_nState = kExpanded;
  CTTPtr<CUnivList> m_spAssociationIDs;  // the jobs' 128-bit IDs, as keys
  int32_t m_nGroupStatus = 0;
};
