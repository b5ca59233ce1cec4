/*
 * Raises the counters of a job's current run, some of them only once per item or path. Each
 * counting function finds the statistics through the job and does nothing when there is no job or
 * no run. Add then reads the member by name and writes the sum back. Conflicts, failures and
 * left-out paths first pass a set in the statistics object, whose insert tells whether they are
 * new.
 */
#include "engine/solution/SessionStatistics.h"

#include <algorithm>

#include "engine/solution/ItemJob.h"
#include "engine/solution/ItemNode.h"
#include "engine/solution/SlnOperations.h"
#include "framework/core/MemberKinds.h"

QV_REGISTER_CLASS(CSessionStatistics)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaFilesProcessed, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaFilesCopied, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaBytesProcessed, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaBytesCopied, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaItemsDeleted, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaConflicts, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaItemsFailed, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSessionStatistics, m_DaItemsLeftOut, CValueMember, MEMBER_NOT_STORED)

namespace qv::run {
namespace {

CSessionStatistics* StatisticsOf(IItemJob* job) { return job ? job->RunStatistics() : nullptr; }

// The member pointer selects the set, so conflicts and failures share this code yet are counted
// apart: an item can add one to each. The item's address is its identity; the set does not keep
// the item alive.
void CountOnce(IItemNode& item, std::unordered_set<const IItemNode*> CSessionStatistics::*counted,
               const CID& member) {
  CSessionStatistics* statistics = StatisticsOf(item.GetAssocSync().Peek());
  if (statistics && (statistics->*counted).insert(&item).second) Add(*statistics, member, 1);
}

}  // namespace

int64_t Count(CFunc& statistics, const CID& member) {
  const DaValue value = statistics.GetMember(DaValue(member));
  // A member not yet set reads as 0, so the first Add of 5 stores 5.
  return value.IsInteger() ? value.GetInt() : 0;
}

void Add(CFunc& statistics, const CID& member, int64_t amount) {
  statistics.LSet(DaValue(member), DaValue(Count(statistics, member) + amount));
}

void CountCopiedFile(IItemJob* job, int64_t size) {
  CSessionStatistics* statistics = StatisticsOf(job);
  if (!statistics) return;
  Add(*statistics, kFilesCopied, 1);
  // A size of zero or below still counts the file but leaves the bytes alone, so an unknown size
  // of -1 cannot lower the sum.
  if (size > 0) Add(*statistics, kBytesCopied, size);
}

void CountDeletedItem(CSlnSystemOperation& deletion) {
  if (CSessionStatistics* statistics = StatisticsOf(deletion.GetAssocSync().Peek()))
    Add(*statistics, kItemsDeleted, 1);
}

void CountConflict(IItemNode& item) {
  CountOnce(item, &CSessionStatistics::m_ConflictingItems, kConflicts);
}

void CountFailedItem(IItemNode& item) {
  CountOnce(item, &CSessionStatistics::m_FailedItems, kItemsFailed);
}

void CountLeftOutItems(CSlnSystemOperation& listing, const std::string& paths) {
  CSessionStatistics* statistics = StatisticsOf(listing.GetAssocSync().Peek());
  if (!statistics) return;
  // For "a", an empty line and "b" (size 4) the pieces start at 0, 2 and 3; the empty one is
  // skipped. After the last piece end equals the size, so start becomes 5 and the loop ends.
  for (size_t start = 0; start <= paths.size();) {
    const size_t end = std::min(paths.find('\n', start), paths.size());
    if (end > start && statistics->m_LeftOutItems.insert(paths.substr(start, end - start)).second)
      Add(*statistics, kItemsLeftOut, 1);
    start = end + 1;
  }
}

}  // namespace qv::run
