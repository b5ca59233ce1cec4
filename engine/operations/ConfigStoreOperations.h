// One value of the configuration store read into memory or written from it.
// The work is done at once on the user-interface thread, without a task, and
// a failure is always asked about with Skip and Retry: no job rule applies.
#pragma once

#include <cstdint>

#include "engine/operations/IOOperations.h"

class CConfigDataMasterBase;

class CSlnIOReadRegistryOperation : public CSlnIORegistryOperation {
  QV_DECLARE_CLASS(CSlnIOReadRegistryOperation, CSlnIORegistryOperation)
 public:
  int32_t IsInputTask() override { return 1; }
  // A key no store holds reads as empty bytes.
  void StartDoingImpl() override;
};

class CSlnIOWriteRegistryOperation : public CSlnIORegistryOperation {
  QV_DECLARE_CLASS(CSlnIOWriteRegistryOperation, CSlnIORegistryOperation)
 public:
  int32_t IsInputTask() override { return 0; }
  void StartDoingImpl() override;
};
