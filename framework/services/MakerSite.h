// The maker's web site: the help pages, the error reports and the account
// upgrade page are addressed to it.
#pragma once

#include <string>

namespace qv {

// Scheme and host without a final "/" ("https://www.quelvar.example"). The
// environment variable QUELVAR_SITE replaces it, so tests can point the
// application at a site of their own.
std::string MakerSite();
// The host of the site ("www.quelvar.example").
std::string MakerSiteHost();

}  // namespace qv
