// The registry scripts that register and remove the file-manager extension,
// with the placeholders "%clsid%" and "%path%". Every line ends with CR LF.
#pragma once

#include <string_view>

namespace qv {

extern const std::string_view kExplorerExtensionRegisterScript;
extern const std::string_view kExplorerExtensionRemoveScript;

}  // namespace qv
