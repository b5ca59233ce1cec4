/*
 * Forwards requests about a share to the platform's mount functions, through a connector that can
 * be exchanged at run time.
 */
#include "storage/local/NetworkConnector.h"

#include <atomic>

#include "platform/ShareMount.h"

namespace qv {
namespace {

std::string ShareAddress(const std::string& server, const std::string& share) {
  return "smb://" + server + "/" + share;
}

class CDesktopConnector final : public INetworkConnector {
 public:
  HRESULT FindShare(const std::string& server, const std::string& share,
                    std::string& folder) override {
    return FindMountedShare(ShareAddress(server, share), folder);
  }
  HRESULT MountShare(const std::string& server, const std::string& share, const std::string& login,
                     const std::string& password, std::string& folder) override {
    // Without qv:: the name would find this method instead of the free function.
    return qv::MountShare(ShareAddress(server, share), login, password, folder);
  }
  HRESULT UnmountShare(const std::string& server, const std::string& share) override {
    return qv::UnmountShare(ShareAddress(server, share));
  }
};

std::atomic<INetworkConnector*> g_testConnector{nullptr};

}  // namespace

// The desktop's connector is built on the first call and kept. The exchanged one is not owned: it
// must outlive its use and be replaced before it is destroyed.
INetworkConnector& CurrentNetworkConnector() {
  static CDesktopConnector desktop;
  INetworkConnector* test = g_testConnector.load();
  return test ? *test : desktop;
}

void SetNetworkConnectorForTests(INetworkConnector* connector) { g_testConnector.store(connector); }

}  // namespace qv
