// CAssociationThreadCriterion: the criterion a job hands to the background
// operation with its tasks. Each run of the job gets a new run number, which
// its first identifier carries too, so tasks of earlier runs are told apart.
#pragma once

#include <cstdint>

#include "framework/threads/ThreadCriterion.h"

class CAssociationThreadCriterion : public CThreadCriterion {
  QV_DECLARE_CLASS(CAssociationThreadCriterion, CThreadCriterion)
 public:
  int64_t GetGroupNumber() const override { return static_cast<int64_t>(m_nRunNumber); }

  // Takes the next number of the process-wide run counter; the first
  // identifier becomes that number in its high 64 bits, zero in the low ones.
  void StartNewRun();
  uint64_t RunNumber() const { return m_nRunNumber; }

 private:
  uint64_t m_nRunNumber = 0;
};
