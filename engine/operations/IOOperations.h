// The operations that move one data value in or out of a storage: the value
// itself, whether the operation reads or writes it, and what names the thing
// read or written — a local file, a configuration-store value or a file
// inside a storage.
#pragma once

#include <cstdint>
#include <string>

#include "engine/solution/SlnOperations.h"
#include "storage/locations/PathBase.h"

class CSlnIOOperation : public CSlnPhysicalLevelOperation {
  QV_DECLARE_CLASS(CSlnIOOperation, CSlnPhysicalLevelOperation)
 public:
  // Then the value goes.
  void DeactivateSolution() override;

  // After the slots of the operation base: 1 for a read, 0 for a write.
  virtual int32_t IsInputTask() = 0;

  // A copy of the value read, or of the value to be written.
  DaValue GetDataValue() const { return m_DaData; }
  // The value a write takes; a read's value is its own result and stays.
  void SetDataValue(const DaValue& value);

  DaValue m_DaData;  // null until read or given
};

class CSlnIOFileOperation : public CSlnIOOperation {
  QV_DECLARE_CLASS(CSlnIOFileOperation, CSlnIOOperation)
 public:
  // Keeps the data: a finished read still hands its bytes to an owner that
  // asks after the deactivation. The path goes.
  void DeactivateSolution() override;
  // The path object as "EATTR_MSG_DESC".
  void AddErrorPositionMessageToCtx(CStdError* error) override;
  // The path's text.
  std::string GetSyncItemDefinition() override;

  CTTPtr<CPathBase> m_spFilePath;  // the full local path, as a path leg
};

class CSlnIORegistryOperation : public CSlnIOOperation {
  QV_DECLARE_CLASS(CSlnIORegistryOperation, CSlnIOOperation)
 public:
  // The key as "EATTR_CONFIG_KEY_ID".
  void AddErrorPositionMessageToCtx(CStdError* error) override;

  CID m_ConfigKeyID = NullCID;  // the configuration-store value read or written
};

class CSlnIOSyncItemOperation : public CSlnIOOperation {
  QV_DECLARE_CLASS(CSlnIOSyncItemOperation, CSlnIOOperation)
 public:
  // The item's display text, under "EATTR_CONFIG_KEY_ID" like a store key.
  void AddErrorPositionMessageToCtx(CStdError* error) override;
  // The storage's display text of the item's path.
  std::string GetSyncItemDefinition() override;

  qv::ComPtr<qv::ISyncPathAttribute> m_spPathAttribute;  // the file in m_spPhysicalSystem
};
