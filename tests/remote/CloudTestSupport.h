// Cloud backends as the factory makes them, on the binary's cloud fixture.
#pragma once

#include <initializer_list>
#include <string>

#include "ServerLocationSupport.h"
#include "storage/locations/LocationKeys.h"
#include "tests/support/CloudFixture.h"

namespace qv::test {

// The backend of `type` whose device leg holds the tokens (an empty one left
// out), with the folder legs below it; null when a step fails.
inline ComPtr<ISyncPhysicalSystem> NewCloudBackend(
    uint32_t type, std::initializer_list<const char*> folders = {},
    const std::string& access = CloudFixture::kAccessToken,
    const std::string& refresh = CloudFixture::kRefreshToken) {
  LocationMembers members;
  members.Text(::AccessToken, access).Text(::RefreshToken, refresh);
  return NewServerBackend(type, members, folders);
}

}  // namespace qv::test
