// The counters of one run of a job, read by its summary and its notification
// program. The copy operations and the item controllers add to them by
// member name.
#pragma once

#include <cstdint>

#include "framework/core/StdFunc.h"

namespace qv::run {

inline constexpr CID kFilesProcessed("m_DaFilesProcessed");
inline constexpr CID kFilesCopied("m_DaFilesCopied");
inline constexpr CID kBytesProcessed("m_DaBytesProcessed");
inline constexpr CID kBytesCopied("m_DaBytesCopied");

}  // namespace qv::run

class CSessionStatistics : public CStdFunc {
  QV_DECLARE_CLASS(CSessionStatistics, CStdFunc)
 public:
  // The counter of the member; 0 while it holds no integer.
  int64_t Count(const CID& member);
  void Add(const CID& member, int64_t amount);

  DaValue m_DaFilesProcessed;
  DaValue m_DaFilesCopied;
  DaValue m_DaBytesProcessed;
  DaValue m_DaBytesCopied;
};
