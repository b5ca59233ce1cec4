#include "engine/concrete/AlwaysExcludedNames.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr std::array<std::string_view, 12> kExcludedNames = {
    "_quelvar",
    "system volume information",
    "temporary internet files",
    "pagefile.sys",
    "recycler",
    "recycled",
    "$recycle.bin",
    "qmgr0.dat",
    "qmgr1.dat",
    "ntuser.ini",
    "msocache",
    ".trash",
};
constexpr std::array<std::string_view, 2> kExcludedParts = {"ntuser.dat", "usrclass.dat"};

// The per-user trash folder of a removable drive: ".Trash-" and a user ID.
bool IsUserTrashFolder(std::string_view lower) {
  constexpr std::string_view kPrefix = ".trash-";
  if (!lower.starts_with(kPrefix) || lower.size() == kPrefix.size()) return false;
  return std::all_of(lower.begin() + kPrefix.size(), lower.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool DependsOnParentName(std::string_view name) { return AsciiLower(name) == "temp"; }

bool IsAlwaysExcludedName(std::string_view name, std::string_view parentName) {
  const std::string lower = AsciiLower(name);
  if (std::find(kExcludedNames.begin(), kExcludedNames.end(), lower) != kExcludedNames.end())
    return true;
  for (const std::string_view part : kExcludedParts)
    if (lower.find(part) != std::string::npos) return true;
  if (IsUserTrashFolder(lower)) return true;
  return lower == "temp" && AsciiLower(parentName) == "local";
}

}  // namespace qv
