// For the tests of the storage operations: a session on a scratch folder
// through the fixed-drive backend, paths in it, the job's error rule for a
// code, and the answers a question offers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes/AttributeHelpers.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/operations/OperationErrorRules.h"
#include "engine/solution/SlnAccomplishBase.h"
#include "messages/ErrorGroups.h"
#include "messages/MessageKeys.h"
#include "platform/ComPtr.h"
#include "settings/options/IntOptionNode.h"
#include "storage/SyncPhysicalSystem.h"
#include "storage/backend/BackendFactory.h"

namespace qv::test {

// The fixed-drive backend on the folder, its session opened.
inline ComPtr<ISyncPhysicalSystem> OpenFolderStorage(const std::string& folder) {
  ComPtr<ISyncPhysicalSystem> storage;
  EXPECT_EQ(CreatePhysicalSystemByExplicitType(1, storage.Out()), S_OK);
  if (!storage) return storage;
  EXPECT_EQ(storage->AddLegToPathDefinition(folder.c_str(), nullptr), S_OK);
  ComPtr<ISyncItemCharacteristics> root;
  ComPtr<ISyncAttribute> information;
  EXPECT_EQ(storage->OpenSession(root.Out(), information.Out()), S_OK);
  return storage;
}

// The path of a name below the parent (the root when null).
inline ComPtr<ISyncPathAttribute> PathIn(ISyncPhysicalSystem* storage, const char* name,
                                         ISyncPathAttribute* parent = nullptr) {
  ComPtr<ISyncAttribute> nameValue;
  ComPtr<ISyncPathAttribute> path;
  EXPECT_EQ(MakeStringAttribute(NullCID, name, nameValue), S_OK);
  EXPECT_EQ(storage->CreatePathAttribute(nameValue.Get(), parent, path.Out()), S_OK);
  return path;
}

inline ComPtr<ISyncPathAttribute> SpecialPath(ISyncPhysicalSystem* storage, int32_t kind) {
  ComPtr<ISyncPathAttribute> path;
  EXPECT_EQ(storage->GetSpecialPath(kind, path.Out()), S_OK);
  return path;
}

// Sets the rule the job's runs take for failures of the code's group.
inline void SetErrorRule(CSlnDoAssocSync* job, HRESULT code, bool automatic, int32_t mode) {
  const DaValue kept = job->m_DaDoingAutoSync;
  job->m_DaDoingAutoSync = DaValue(automatic ? 1 : 0);
  const COptionNodePtr rule =
      GetManagementError(job, GetErrorGroupByCode(static_cast<uint32_t>(code)));
  ASSERT_NE(rule.Peek(), nullptr);
  // As the profile held it: a changed mode would be heard by the job at once.
  rule.Peek()->ResetValue(std::to_string(mode));
  job->m_DaDoingAutoSync = kept;
}

// The answers the node's question offers, of skip, retry and the update of the
// backup service's account.
inline std::vector<CID> QuestionButtons(CSlnAccomplishBase* node) {
  std::vector<CID> buttons;
  CUserMessage* question = node->QuestionMessage().Peek();
  if (!question) return buttons;
  for (const CID& command : {COMMAND_SKIP, COMMAND_RETRY, COMMAND_UPDATE_TOLBRANE})
    if (question->GetButtons()->FindButtonByType(command).Peek()) buttons.push_back(command);
  return buttons;
}

}  // namespace qv::test
