// The names by which the installed pieces find each other: the launcher and
// the file-manager extension module lie side by side in the bin/ folder, and
// the extension offers its entries while its class key exists in the user's
// HKEY_CLASSES_ROOT (under "CLSID").
#pragma once

#include <string_view>

namespace qv {

inline constexpr char kLauncherFileName[] = "quelvar";
inline constexpr char kExtensionFileName[] = "libludmoor.so";
inline constexpr std::string_view kLudmoorClsid = "{DA22D951-1B81-4495-8937-60D54DE2A453}";

}  // namespace qv
