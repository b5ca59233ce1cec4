// How a network drive reaches its share: the folder where the share is
// mounted, mounting it with the location's credentials when it is not.
#pragma once

#include <string>

#include "platform/Com.h"

namespace qv {

class INetworkConnector {
 public:
  virtual ~INetworkConnector() = default;
  // The share's folder; E_FAIL when it is not mounted.
  virtual HRESULT FindShare(const std::string& server, const std::string& share,
                            std::string& folder) = 0;
  // Mounts it; refused credentials answer ERROR_LOGON_FAILURE.
  virtual HRESULT MountShare(const std::string& server, const std::string& share,
                             const std::string& login, const std::string& password,
                             std::string& folder) = 0;
  virtual HRESULT UnmountShare(const std::string& server, const std::string& share) = 0;
};

// The desktop's connector (GIO), unless a test put its own in place.
INetworkConnector& CurrentNetworkConnector();
// Null puts the desktop's back.
void SetNetworkConnectorForTests(INetworkConnector* connector);

}  // namespace qv
