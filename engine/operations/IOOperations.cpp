/*
 * Gives the read and write operations their shared handling of the data value, of deactivation and
 * of the position details in an error. Each kind of operation names its target in its own way, and
 * AddPosition puts that name on the error under a key.
 */
#include "engine/operations/IOOperations.h"

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "storage/StorageKinds.h"

namespace {

void AddPosition(CStdError* error, const CID& key, const DaValue& value) {
  Invoke1(error, M_AddError, key, value);
}

}  // namespace

void CSlnIOOperation::DeactivateSolution() {
  CSlnPhysicalLevelOperation::DeactivateSolution();
  m_DaData.SetNull();
}

void CSlnIOOperation::SetDataValue(const DaValue& value) {
  // A read is turned away here and m_DaData keeps what it holds.
  if (!QV_CHECK(IsInputTask() == 0)) return;
  m_DaData = value;
}

void CSlnIOFileOperation::DeactivateSolution() {
  // Calls the base of CSlnIOOperation directly, because CSlnIOOperation's own version would null
  // m_DaData.
  CSlnPhysicalLevelOperation::DeactivateSolution();
  m_spFilePath.Release();
}

void CSlnIOFileOperation::AddErrorPositionMessageToCtx(CStdError* error) {
  if (!error) {
    QV_GENERAL_ERROR("CSlnIOFileOperation::AddErrorPositionMessageToCtx");
    return;
  }
  AddPosition(error, EATTR_MSG_DESC, DaValue(CSPtr(m_spFilePath.Peek())));
}

std::string CSlnIOFileOperation::GetSyncItemDefinition() {
  std::string text;
  CPathBase* path = m_spFilePath.Peek();
  // An empty text counts as a failure too, so a caller gets either a usable name or a reported
  // error.
  if (!path || !path->GetAsString(text) || text.empty()) {
    QV_GENERAL_ERROR("CSlnIOFileOperation::GetSyncItemDefinition");
    return {};
  }
  return text;
}

void CSlnIORegistryOperation::AddErrorPositionMessageToCtx(CStdError* error) {
  if (!error) {
    QV_GENERAL_ERROR("CSlnIORegistryOperation::AddErrorPositionMessageToCtx");
    return;
  }
  AddPosition(error, EATTR_CONFIG_KEY_ID, DaValue(m_ConfigKeyID));
}

void CSlnIOSyncItemOperation::AddErrorPositionMessageToCtx(CStdError* error) {
  if (!error || !m_spPathAttribute) {
    QV_GENERAL_ERROR("CSlnIOSyncItemOperation::AddErrorPositionMessageToCtx");
    return;
  }
  const std::string text = GetSyncItemDefinition();
  // GetSyncItemDefinition reports its own failure and returns an empty text, which must not go on
  // the error as a name.
  if (HasPendingError()) return;
  AddPosition(error, EATTR_CONFIG_KEY_ID, DaValue(NewStringObject(text)));
}

std::string CSlnIOSyncItemOperation::GetSyncItemDefinition() {
  std::string text;
  if (!qv::GetHumanReadablePathText(m_spPhysicalSystem.Get(), m_spPathAttribute.Get(), text)) {
    QV_GENERAL_ERROR("CSlnIOSyncItemOperation::GetSyncItemDefinition");
    return {};
  }
  return text;
}
