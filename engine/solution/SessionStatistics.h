// The counters of one run of a job, read by its summary and its notification
// program. The copy and delete operations, the listings, the winner decision
// and the item controllers add to them by member name.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "framework/core/StdFunc.h"

class CSlnSystemOperation;

namespace qv {
class IItemJob;
class IItemNode;
}  // namespace qv

namespace qv::run {

inline constexpr CID kFilesProcessed("m_DaFilesProcessed");
inline constexpr CID kFilesCopied("m_DaFilesCopied");
inline constexpr CID kBytesProcessed("m_DaBytesProcessed");
inline constexpr CID kBytesCopied("m_DaBytesCopied");
inline constexpr CID kItemsDeleted("m_DaItemsDeleted");
inline constexpr CID kConflicts("m_DaConflicts");
inline constexpr CID kItemsFailed("m_DaItemsFailed");
inline constexpr CID kItemsLeftOut("m_DaItemsLeftOut");

// The counter of the member; 0 while it holds no integer.
int64_t Count(CFunc& statistics, const CID& member);
void Add(CFunc& statistics, const CID& member, int64_t amount);
// A finished copy of `size` bytes counts in the job's run; a job outside a
// run counts nothing.
void CountCopiedFile(IItemJob* job, int64_t size);
// The deletion finished: it counts in its job's run.
void CountDeletedItem(CSlnSystemOperation& deletion);
// An item whose winner decision found it changed on more than one side, and
// an item that ended in error: each counts once in its job's run, however
// often it is decided again or fails again.
void CountConflict(IItemNode& item);
void CountFailedItem(IItemNode& item);
// The entries a listing left out of the job, one path a line: each counts
// once in its job's run, however often its folder is listed.
void CountLeftOutItems(CSlnSystemOperation& listing, const std::string& paths);

}  // namespace qv::run

class CSessionStatistics : public CStdFunc {
  QV_DECLARE_CLASS(CSessionStatistics, CStdFunc)
 public:
  DaValue m_DaFilesProcessed;
  DaValue m_DaFilesCopied;
  DaValue m_DaBytesProcessed;
  DaValue m_DaBytesCopied;
  DaValue m_DaItemsDeleted;
  DaValue m_DaConflicts;
  DaValue m_DaItemsFailed;
  DaValue m_DaItemsLeftOut;

  // The items counted so far: only the few that conflict or fail are held,
  // and only for the run.
  std::unordered_set<const qv::IItemNode*> m_ConflictingItems;
  std::unordered_set<const qv::IItemNode*> m_FailedItems;
  std::unordered_set<std::string> m_LeftOutItems;
};
