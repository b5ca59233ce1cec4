// The job collection as start-up drives it: the jobs one command line or the
// end of the session asked to run, each with its action, and what is invoked
// once the last of them has stopped. Over the engine's collection object.
#pragma once

#include <cstdint>

#include "engine/collection/CollectionAssociation.h"
#include "framework/core/FuncPtr.h"

class CSlnDoAssocSync;

namespace qv {

inline constexpr int32_t kActionSynchronize = CCollectionAssociation::kSynchronise;
inline constexpr int32_t kActionStop = CCollectionAssociation::kStop;
inline constexpr int32_t kActionAnalyse = CCollectionAssociation::kAnalyse;

// The completion callback and the two finish flags of the collection.
struct CollectionFinish {
  CSPtr target;
  CID method = NullCID;
  int32_t stopOnMessages = 0;    // flag A: "e"
  int32_t exitWhenFinished = 0;  // flag B: "e", "es"
};

class IJobCollection {
 public:
  virtual ~IJobCollection() = default;
  // False when the job is there already; its action stays.
  virtual bool AddAssociation(CSlnDoAssocSync* job, int32_t action) = 0;
  virtual bool IsEmpty() = 0;
  // Follows every job and applies its action.
  virtual void StartActions() = 0;
  // Stops every job whose action is not the stop.
  virtual void StopAll() = 0;
  virtual CollectionFinish Finish() = 0;
  virtual void SetFinish(CollectionFinish finish) = 0;
};

// The application's collection, made on first use; null once the
// application ends.
IJobCollection* ObtainJobCollection();

}  // namespace qv
