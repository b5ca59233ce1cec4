// The job collection as start-up drives it: the jobs one command line or the
// end of the session asked to run, each with its action, and what is invoked
// once the last of them has stopped. The engine's collection object is
// reached through this interface; until it carries the jobs itself, the
// start-up's own record below keeps them.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"

class CSlnDoAssocSync;

inline constexpr CID M_ExitApplication("M_ExitApplication");

namespace qv {

inline constexpr int32_t kActionSynchronize = 0;
inline constexpr int32_t kActionStop = 1;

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

// The record behind the interface, the global object "C_CStartupJobCollection".
class CStartupJobCollection : public CStdFunc, public qv::IJobCollection {
  QV_DECLARE_CLASS(CStartupJobCollection, CStdFunc)
 public:
  void UnregisterObjectID() override;

  bool AddAssociation(CSlnDoAssocSync* job, int32_t action) override;
  bool IsEmpty() override { return m_Entries.empty(); }
  void StartActions() override;
  void StopAll() override;
  qv::CollectionFinish Finish() override { return m_Finish; }
  void SetFinish(qv::CollectionFinish finish) override { m_Finish = std::move(finish); }

  // "PR_Sender": the job whose run ended.
  void MOnAssocStoped(DaValueList& in, DaValueList& out);

  struct Entry {
    CSPtr job;
    int32_t action;
  };
  const std::vector<Entry>& Entries() const { return m_Entries; }

 private:
  void Unfollow(CFunc* job);

  std::vector<Entry> m_Entries;
  qv::CollectionFinish m_Finish;
};
