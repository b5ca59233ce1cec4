// The storage contract on the drive backends over a local folder.
#include "storage/StorageKinds.h"
#include "tests/storage/local/DriveTestSupport.h"
#include "tests/support/conformance/StorageConformance.h"

namespace qv::test {
namespace {

ComPtr<ISyncPhysicalSystem> FixedDrive(const std::string& folder) {
  return NewDrive(storage_type::kFixedDrive, folder);
}
ComPtr<ISyncPhysicalSystem> RemovableDrive(const std::string& folder) {
  return NewDrive(storage_type::kRemovableDrive, folder);
}

INSTANTIATE_TEST_SUITE_P(
    Drive, StorageConformance,
    testing::Values(ConformanceTarget{.name = "Fixed", .make = FixedDrive, .itemIsOptional = true},
                    ConformanceTarget{
                        .name = "Removable", .make = RemovableDrive, .itemIsOptional = true}),
    ConformanceTargetName);

}  // namespace
}  // namespace qv::test
