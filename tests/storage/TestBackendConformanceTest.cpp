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

INSTANTIATE_TEST_SUITE_P(TestBackend, StorageConformance,
                         testing::Values(ConformanceTarget{"SafeUploads", SafeUploads},
                                         ConformanceTarget{"DirectUploads", DirectUploads}),
                         ConformanceTargetName);
INSTANTIATE_TEST_SUITE_P(LocalArchive, StorageConformance,
                         testing::Values(ConformanceTarget{"Zip", LocalArchive, true}),
                         ConformanceTargetName);

}  // namespace
}  // namespace qv::test
