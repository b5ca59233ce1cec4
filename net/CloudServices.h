// What the application knows of each cloud service it signs in to: its hosts
// by role, the client registration (identifier and secret) and the loopback
// port of its sign-in. The defaults are the services' documented hosts and
// the build's registration; a JSON file named by QUELVAR_CLOUD_SERVICES
// replaces any of them, so a test points a service at hosts of its own:
//   {"onedrive": {"hosts": {"token": "login.test"}, "client_id": "…",
//                 "client_secret": "…", "port": 0}, "sign_in_wait_ms": 2000}
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct CloudService {
  std::string tag;  // "gdrive", "onedrive", "dropbox", "box"
  // Roles: "authorize" (the browser's sign-in page), "token", and the
  // service's own ("api", "content", "upload", …).
  std::map<std::string, std::string> hosts;
  std::string clientId;
  std::string clientSecret;
  int port = 0;  // the sign-in's loopback port; 0 lets the system choose

  // The host of the role; empty when the service has none.
  std::string Host(std::string_view role) const;
};

// The service of the tag with the file's replacements; none for an unknown
// tag or an override file that cannot be read.
std::optional<CloudService> FindCloudService(std::string_view tag);

// How long a sign-in waits for the browser: 300,000 ms unless the override
// file sets "sign_in_wait_ms".
std::chrono::milliseconds SignInWaitTime();

}  // namespace qv
