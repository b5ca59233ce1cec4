/*
 * Derives the site address and its bare host from the home URL in the thread globals.
 */
#include "framework/services/MakerSite.h"

#include <string_view>

#include "framework/core/Globals.h"

namespace qv {

std::string MakerSite() {
  std::string site = CThreadGlobals::Instance().GetHomeURL();
  while (site.ends_with('/')) site.pop_back();
  return site;
}

std::string MakerSiteHost() {
  const std::string site = MakerSite();
  const size_t scheme = site.find("://");
  std::string_view host(site);
  if (scheme != std::string::npos) host.remove_prefix(scheme + 3);
  return std::string(host.substr(0, host.find('/')));
}

}  // namespace qv
