// Network shares as the desktop mounts them (GIO and its gvfs backends).
#pragma once

#include <string>

#include "platform/Com.h"

namespace qv {

// The local folder of a mounted share "smb://server/share"; E_FAIL when it is
// not mounted.
HRESULT FindMountedShare(const std::string& address, std::string& folder);

// Mounts the share with the login and password (handed to the mount only,
// never kept), then answers its folder. Refused credentials answer
// ERROR_LOGON_FAILURE, an unknown host or share ERROR_BAD_NETPATH.
HRESULT MountShare(const std::string& address, const std::string& login,
                   const std::string& password, std::string& folder);

// Unmounts the share mounted at the address.
HRESULT UnmountShare(const std::string& address);

}  // namespace qv
