// CAssociationThreadCriterion: the criterion a job hands to the background
// operation with its tasks. Each run of the job gets a new run number, which
// its first identifier carries too, so tasks of earlier runs are told apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/threads/ThreadCriterion.h"

class CAssociationThreadCriterion : public CThreadCriterion {
  QV_DECLARE_CLASS(CAssociationThreadCriterion, CThreadCriterion)
 public:
  int64_t GetGroupNumber() const override { return static_cast<int64_t>(m_nRunNumber); }
  // A run is thousands of short copies: the worker goes on with the next
  // while the user-interface thread finishes the last ones, and has at hand
  // the group of copies it writes and the one it flushes meanwhile, both at
  // their largest.
  size_t RunAhead() const override { return kRunAhead; }
  static constexpr size_t kRunAhead = 256;

  // Takes the next number of the process-wide run counter; the first
  // identifier becomes that number in its high 64 bits, zero in the low ones.
  void StartNewRun();
  uint64_t RunNumber() const { return m_nRunNumber; }

 private:
  uint64_t m_nRunNumber = 0;
};
