// Each descriptor of a kind that opens is the one its backend registers
// under and answers to: a backend made by a descriptor's type says it is of
// that type.
#include <gtest/gtest.h>

#include "attributes/StorageDescriptors.h"
#include "platform/ComPtr.h"
#include "storage/backend/BackendFactory.h"

namespace qv::test {
namespace {

TEST(StorageDescriptors, EveryKindThatOpensIsMadeByTheFactoryAsItsOwnType) {
  for (const StorageDescriptor* kind : storages::kAll) {
    SCOPED_TRACE(kind->type);
    if (kind->Has(kStorageNeverOpens)) {
      EXPECT_NE(StorageOfType(kind->type), kind);
      continue;
    }
    EXPECT_TRUE(IsFactoryTypeCode(static_cast<uint32_t>(kind->type)));
    EXPECT_EQ(StorageOfType(kind->type), kind);
    ISyncPhysicalSystem* made = nullptr;
    ASSERT_EQ(CreatePhysicalSystemByExplicitType(static_cast<uint32_t>(kind->type), &made), S_OK);
    const ComPtr<ISyncPhysicalSystem> system(made);
    int32_t type = -1;
    EXPECT_EQ(system->GetExplicitType(&type), S_OK);
    EXPECT_EQ(type, kind->type);
  }
}

}  // namespace
}  // namespace qv::test
