// The counters of one run of a job, read by its summary and its notification
// program. The copy operations and the item controllers add to them by
// member name.
#pragma once

#include <cstdint>

#include "framework/core/StdFunc.h"

class CSlnDoAssocSync;

namespace qv::run {

inline constexpr CID kFilesProcessed("m_DaFilesProcessed");
inline constexpr CID kFilesCopied("m_DaFilesCopied");
inline constexpr CID kBytesProcessed("m_DaBytesProcessed");
inline constexpr CID kBytesCopied("m_DaBytesCopied");

// The counter of the member; 0 while it holds no integer.
int64_t Count(CFunc& statistics, const CID& member);
void Add(CFunc& statistics, const CID& member, int64_t amount);
// A finished copy of `size` bytes counts in the job's run; a job outside a
// run counts nothing.
void CountCopiedFile(CSlnDoAssocSync* job, int64_t size);

}  // namespace qv::run

class CSessionStatistics : public CStdFunc {
  QV_DECLARE_CLASS(CSessionStatistics, CStdFunc)
 public:
  DaValue m_DaFilesProcessed;
  DaValue m_DaFilesCopied;
  DaValue m_DaBytesProcessed;
  DaValue m_DaBytesCopied;
};
