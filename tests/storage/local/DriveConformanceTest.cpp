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

// A folder of this machine has no peer between the drive and its files, and
// announces no length: a file that grows while it is copied fails as changed.
const std::vector<Unmet> kLocalFolder = {
    {Clause::kPeerFaults, "a folder of this machine: no peer stands between the drive and it"},
    {Clause::kListedSize,
     "a local file announces no length: one that grows while it is copied fails as changed"}};

INSTANTIATE_TEST_SUITE_P(Drive, StorageConformance,
                         testing::Values(ConformanceTarget{.name = "Fixed",
                                                           .make = FixedDrive,
                                                           .itemIsOptional = true,
                                                           .place = PlaceInServedFolder,
                                                           .unmet = kLocalFolder},
                                         ConformanceTarget{.name = "Removable",
                                                           .make = RemovableDrive,
                                                           .itemIsOptional = true,
                                                           .place = PlaceInServedFolder,
                                                           .unmet = kLocalFolder}),
                         ConformanceTargetName);

}  // namespace
}  // namespace qv::test
