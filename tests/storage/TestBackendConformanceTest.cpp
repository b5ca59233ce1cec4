// The storage contract on the test backend over a local folder, with both
// upload kinds of its protocol client.
#include "TestBackend.h"
#include "tests/support/StorageConformance.h"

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

INSTANTIATE_TEST_SUITE_P(TestBackend, StorageConformance,
                         testing::Values(ConformanceTarget{"SafeUploads", SafeUploads},
                                         ConformanceTarget{"DirectUploads", DirectUploads}),
                         ConformanceTargetName);

}  // namespace
}  // namespace qv::test
