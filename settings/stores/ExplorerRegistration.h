// Registration of the file-manager extension in the file-backed registry. The
// extension finds its class key and module path under HKEY_CLASSES_ROOT.
#pragma once

#include <string>
#include <string_view>

#include "platform/InstalledNames.h"

namespace qv {

// The extension module, beside the launcher in the application's bin folder.
inline constexpr std::string_view kLudmoorFileName = kExtensionFileName;

// The script that registers (or removes) the extension with its placeholders
// filled in; empty when the module's path cannot be written into a script.
std::string FillExplorerExtensionScript(bool registering);

// 1 when the extension's class key exists, else 0. Opens read-only: creates nothing.
int isLudmoorEnabled();

// Applies the script and waits for it; 1 when the registration is then in
// place (registering) or gone (removing), else 0. Nothing is reported.
int ApplyExplorerExtensionRegistryScript(int registering);

}  // namespace qv
