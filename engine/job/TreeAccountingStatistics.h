// CTreeAccountingStatistics: the planned copies onto one folder tree of a job
// and the planned deletions from it, counted and summed in bytes.
#pragma once

#include <cstdint>

#include "framework/core/StdFunc.h"

class CTreeAccountingStatistics : public CStdFunc {
  QV_DECLARE_CLASS(CTreeAccountingStatistics, CStdFunc)
 public:
  static constexpr int32_t kCopy = 1;
  static constexpr int32_t kDelete = 2;
  // A size that is not known counts the action but adds no bytes.
  static constexpr uint64_t kUnknownSize = ~uint64_t{0};

  // Actions of other kinds are not counted.
  void AddAction(int32_t kind, uint64_t size);
  void RemoveAction(int32_t kind, uint64_t size);
  // The planned bytes of copies (kind 1) or deletions (kind 2); 0 for other kinds.
  uint64_t Bytes(int32_t kind) const;

  uint64_t m_nCopyCount = 0;
  uint64_t m_nCopyBytes = 0;
  uint64_t m_nDeleteCount = 0;
  uint64_t m_nDeleteBytes = 0;

 private:
  // Adds +1 or -1 times the action.
  void Count(int32_t kind, uint64_t size, int direction);
};
