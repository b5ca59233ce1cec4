// The classes of job execution in the class registry: the operation bases
// cannot be made, the solution root and its fixed nodes can, and the members
// the operations keep carry their flags.
#include <gtest/gtest.h>

#include "engine/operations/IOOperations.h"
#include "engine/operations/SessionOperations.h"
#include "engine/solution/FixedNodes.h"
#include "engine/solution/SlnRoot.h"
#include "engine/solution/VersionCheck.h"
#include "framework/core/MemberDescriptor.h"

namespace {

TEST(JobExecutionRegistry, AbstractClassesCannotBeCreatedAndTheFixedNodesCan) {
  for (const CID& key : {CSlnSystemOperation::ClassKey(), CSlnPhysicalLevelOperation::ClassKey(),
                         CSlnIOOperation::ClassKey(), CSlnIOFileOperation::ClassKey(),
                         CSlnIORegistryOperation::ClassKey(), CSlnIOSyncItemOperation::ClassKey()})
    EXPECT_FALSE(CreateObjectByClassKey(key)) << key.ToString();
  for (const CID& key :
       {CSlnRoot::ClassKey(), C_CSlnBecomeHappy, C_CSlnDoWhatTheyWant, C_CSlnSynchronizeAll,
        C_CSlnUpgradeTheirSoftware, CLastUpdateAttempt::ClassKey()}) {
    const CSPtr made = CreateObjectByClassKey(key);
    ASSERT_TRUE(made) << key.ToString();
    EXPECT_EQ(made->GetClassKey(), key);
  }
  const CMemberDescriptor* task =
      FindMemberDescriptor(&CSlnSystemOperation::StaticMemberTable(), CID("m_ThreadTaskFuncPtr"));
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->Flags(), 2u);
  const CMemberDescriptor* location =
      FindMemberDescriptor(&CSlnCreateSession::StaticMemberTable(), CID("m_spRootPathDefinition"));
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->Flags(), 0u);
}

}  // namespace
