// The product site as the help pages, the error reports and the account
// upgrade page address it: the home address of the application globals.
#pragma once

#include <string>

namespace qv {

// Scheme and host without a final "/" ("http://www.quelvar.com").
std::string MakerSite();
// The host of the site ("www.quelvar.com").
std::string MakerSiteHost();

}  // namespace qv
