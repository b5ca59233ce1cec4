// Settings of the packed document forms.
#pragma once

#include <string>

namespace qv {

// The default of the ZPX packing password. Documents packed under one
// password open only under the same one.
inline constexpr char kDefaultZpxPackingPassword[] = "Quelvar.ZPX/2008";
// Names another password (ASCII; the archive refuses other characters).
inline constexpr char kZpxPackingPasswordVariable[] = "QUELVAR_ZPX_PASSWORD";

// The configured ZPX packing password: the variable's text when it is set
// and not empty, else the default.
std::string ZpxPackingPassword();

// The product's web host, written into packed headers; readers ignore it.
inline constexpr char kPackedHeaderHost[] = "www.quelvar.com";

}  // namespace qv
