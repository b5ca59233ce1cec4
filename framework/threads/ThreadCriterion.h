// What says which tasks belong together: tasks of criteria with equal group
// keys run one after another in one lane. Subclasses live with their users.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/StdFunc.h"

class CThreadCriterion : public CStdFunc {
  QV_DECLARE_CLASS(CThreadCriterion, CStdFunc)
 public:
  // Gives the criterion a new identifier; both keys start as the null key.
  void PostConstruct() override;

  // The number a subclass groups its criteria by.
  virtual int64_t GetGroupNumber() const = 0;
  // How many tasks of the lane may be with its worker, counting this
  // criterion's next one: with 1 a task starts only after its owner was told
  // of the last completion; more keep the worker busy while that thread is.
  virtual size_t RunAhead() const { return 1; }

  const CID& GroupKey() const { return m_GroupKey; }
  void SetGroupKey(const CID& key) { m_GroupKey = key; }
  const CID& Identifier() const { return m_Identifier; }
  // The identifier of the worker whose lane runs this criterion's tasks; the
  // null key while unbound.
  const CID& WorkerKey() const { return m_WorkerKey; }
  void SetWorkerKey(const CID& key) { m_WorkerKey = key; }

 private:
  CID m_GroupKey = NullCID;
  CID m_Identifier = NullCID;
  CID m_WorkerKey = NullCID;
};
