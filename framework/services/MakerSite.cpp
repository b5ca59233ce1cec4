#include "framework/services/MakerSite.h"

#include <cstdlib>
#include <string_view>

namespace qv {
namespace {

constexpr const char* kDefaultSite = "https://www.quelvar.example";

}  // namespace

std::string MakerSite() {
  const char* configured = std::getenv("QUELVAR_SITE");
  std::string site = configured && *configured ? configured : kDefaultSite;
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
