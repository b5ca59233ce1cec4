// The storage contract on the test backend over a local folder, with both
// upload kinds of its protocol client, and on a ZIP location, which the suite
// saves and reopens where it reads back what it changed.
#include <memory>

#include "TestBackend.h"
#include "storage/StorageKinds.h"
#include "storage/backend/BackendFactory.h"
#include "tests/support/conformance/StorageConformance.h"

namespace qv::test {
namespace {

ComPtr<ISyncPhysicalSystem> SafeUploads(const std::string& folder) {
  return NewTestBackend(folder);
}

ComPtr<ISyncPhysicalSystem> DirectUploads(const std::string& folder) {
  auto system = NewTestBackend(folder);
  if (system) CTestBackend::Of(system.Get()).m_Client.m_bSafeUpload = false;
  return system;
}

ComPtr<ISyncPhysicalSystem> LocalArchive(const std::string& folder) {
  ISyncPhysicalSystem* archive = nullptr;
  EXPECT_EQ(CreatePhysicalSystemByExplicitType(storage_type::kLocalArchive, &archive), S_OK);
  if (archive) archive->AddLegToPathDefinition((folder + "/conformance.zip").c_str(), nullptr);
  return ComPtr<ISyncPhysicalSystem>::Adopt(archive);
}

// The test backend stands in for a client of the common base over a local
// folder: what only a real client or peer does, it does not.
const std::vector<Unmet> kStandIn = {
    {Clause::kPeerFaults, "its stand-in client reads a local folder: no peer"},
    {Clause::kListedSize, "its stand-in client holds no download to a size"},
    {Clause::kVersions, "the common base it stands on keeps no versions of its own"},
    {Clause::kStops, "its stand-in client copies a file whole, with no piece to stop after"}};

const std::vector<Unmet> kZipFile = {
    {Clause::kPeerFaults, "a ZIP file of this machine: no peer stands between it and its entries"},
    {Clause::kListedSize, "its entries come out of a local file, which announces no download"},
    {Clause::kStops,
     "a copy only stages the file; its bytes move when the session writes the archive"}};

INSTANTIATE_TEST_SUITE_P(TestBackend, StorageConformance,
                         testing::Values(ConformanceTarget{.name = "SafeUploads",
                                                           .make = SafeUploads,
                                                           .place = PlaceInServedFolder,
                                                           .unmet = kStandIn},
                                         ConformanceTarget{.name = "DirectUploads",
                                                           .make = DirectUploads,
                                                           .place = PlaceInServedFolder,
                                                           .unmet = kStandIn}),
                         ConformanceTargetName);
INSTANTIATE_TEST_SUITE_P(
    LocalArchive, StorageConformance,
    testing::Values(ConformanceTarget{
        .name = "Zip", .make = LocalArchive, .appliesChangesAtClose = true, .unmet = kZipFile}),
    ConformanceTargetName);

}  // namespace
}  // namespace qv::test
