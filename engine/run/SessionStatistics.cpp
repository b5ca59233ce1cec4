/*
 * Reads and raises a run's counters by member name, so callers need only the statistics object and
 * a key.
 */
#include "engine/run/SessionStatistics.h"

#include "engine/SlnDoChildrenSync.h"
#include "framework/core/MemberKinds.h"

QV_REGISTER_CLASS(CSessionStatistics)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaFilesProcessed, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaFilesCopied, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaBytesProcessed, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaBytesCopied, CValueMember, MEMBER_NOT_STORED)

namespace qv::run {

int64_t Count(CFunc& statistics, const CID& member) {
  const DaValue value = statistics.GetMember(DaValue(member));
  return value.IsInteger() ? value.GetInt() : 0;
}

void Add(CFunc& statistics, const CID& member, int64_t amount) {
  // A counter that holds no integer yet counts as 0, so adding 5 to it leaves 5.
  statistics.LSet(DaValue(member), DaValue(Count(statistics, member) + amount));
}

// A missing or destroyed job or statistics object is passed over silently. An empty file raises
// the file count but not the bytes.
void CountCopiedFile(CSlnDoAssocSync* job, int64_t size) {
  CFunc* statistics = job && !job->IsDestroyed() ? job->m_SessionStatisticsPtr.Get() : nullptr;
  if (!statistics || statistics->IsDestroyed()) return;
  Add(*statistics, kFilesCopied, 1);
  if (size > 0) Add(*statistics, kBytesCopied, size);
}

}  // namespace qv::run
