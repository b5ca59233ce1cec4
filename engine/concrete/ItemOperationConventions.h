// What every operation on one item of a storage does the same way: how its
// task records the storage's answer, which texts it shows on a storage that
// only records changes until its session closes, and when its completion
// counts done bytes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/solution/SlnOperations.h"
#include "framework/threads/ThreadTask.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv {

// Worker side: records the storage's last answer. A plain success drops
// whatever error info the thread holds; a failure, and a success of
// facility 4 (a storage warning), keep its text for the completion.
void SetItemTaskResult(CBackgroundTask& task, HRESULT result);

// The storage's AcceptanceChangesPolicy: 1 when each change reaches the
// storage as its operation ends, 0 when changes wait for the session's close.
// A storage that does not say is taken to carry changes out at once.
int32_t AcceptanceChangesPolicyOf(ISyncPhysicalSystem* storage);
inline bool OnlyRecordsChanges(ISyncPhysicalSystem* storage) {
  return AcceptanceChangesPolicyOf(storage) == 0;
}

// A running text, done line or error description: the "mark" key on a
// storage that only records changes, asked anew each time.
inline CID ItemTextKey(ISyncPhysicalSystem* storage, const CID& plain, const CID& mark) {
  return OnlyRecordsChanges(storage) ? mark : plain;
}

// Main-thread side of the completion. A failure goes to the error rules with
// the button flag and answers false; a storage warning becomes a
// severity-2000 line. True when the completion goes on as for a success.
bool TakeItemTaskResult(CSlnSystemOperation& operation, const CBackgroundTask& task,
                        int32_t buttonFlag = 1);
// The warning line alone, for completions that handle failures their own way.
bool AddStorageWarningLine(CSlnSystemOperation& operation, const CBackgroundTask& task);

// A finished item operation adds its progress size to the job only when its
// storage carries changes out at once (m_bCountProgressOnSkip).
void AddDoneBytesOfItem(CSlnSystemOperation& operation);

// The bytes of one item operation that the job holds as done, over all its
// runs. Progress events and the completion hand the job only what it does
// not hold yet: a retry that reports from zero again counts nothing twice,
// and a finished operation has given exactly what it planned.
class CountedItemBytes {
 public:
  void Reset() { m_nCounted = 0; }
  void CountUpTo(CSlnSystemOperation& operation, uint64_t bytes);
  uint64_t LeftOf(uint64_t planned) const {
    return planned > m_nCounted ? planned - m_nCounted : 0;
  }

 private:
  uint64_t m_nCounted = 0;
};

// GetDataSize of an operation that moves the item's data: the size its
// current state records, as transferred data; no size, reported under
// `place`, without an item or state.
int32_t TransferredSizeOf(CSlnConcreteItem* item, const char* place, uint64_t& size);

// The item's status column: the action's word while the operation has not
// failed, "str_not_available" after.
std::string ItemStatusText(const CSlnSystemOperation& operation, const CID& word);

}  // namespace qv
