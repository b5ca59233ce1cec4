// The bases of the operations job execution runs on worker threads, in the
// least form the sync model needs of them so far: an operation on a storage
// holds that storage's interface, and the operation that opens a session
// holds the location it opens. Their work comes with job execution.
#pragma once

#include "engine/SlnAccomplishBase.h"

class CSlnSystemOperation : public CSlnAccomplishBase {
  QV_DECLARE_CLASS(CSlnSystemOperation, CSlnAccomplishBase)
};

class CSlnPhysicalLevelOperation : public CSlnSystemOperation {
  QV_DECLARE_CLASS(CSlnPhysicalLevelOperation, CSlnSystemOperation)
 public:
  // Then the storage interface goes.
  void DeactivateSolution() override;
  // The storage interface (a new reference); the null value when there is none.
  DaValue GetPhysicalSystem() const;

  DaValue m_spPhysicalSystem;  // the storage's interface, as an interface value
};

class CSlnCreateSession : public CSlnPhysicalLevelOperation {
  QV_DECLARE_CLASS(CSlnCreateSession, CSlnPhysicalLevelOperation)
 public:
  CSPtr m_spRootPathDefinition;  // the location path the session is opened on
};
