/*
 * Lowers an item's name and tests it against whole names, contained parts, a trash prefix and, for
 * one name, the parent's name.
 */
#include "engine/concrete/AlwaysExcludedNames.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr std::array<std::string_view, 13> kExcludedNames = {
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
    "lost+found",
};
// Found anywhere in the name, so that "NTUSER.DAT.LOG1" is excluded too; the entries have to be in
// lower case, as the name is lowered before the search.
constexpr std::array<std::string_view, 2> kExcludedParts = {"ntuser.dat", "usrclass.dat"};

// The per-user trash folders of a volume: ".Trash-" and, as a rule, a user ID.
bool IsUserTrashFolder(std::string_view lower) { return lower.starts_with(".trash-"); }

}  // namespace

bool DependsOnParentName(std::string_view name) { return AsciiLower(name) == "temp"; }

bool IsAlwaysExcludedName(std::string_view name, std::string_view parentName) {
  const std::string lower = AsciiLower(name);
  if (std::find(kExcludedNames.begin(), kExcludedNames.end(), lower) != kExcludedNames.end())
    return true;
  for (const std::string_view part : kExcludedParts)
    if (lower.find(part) != std::string::npos) return true;
  if (IsUserTrashFolder(lower)) return true;
  // "Temp" below "Local" is excluded, "Temp" below "Projects" is not.
  return lower == "temp" && AsciiLower(parentName) == "local";
}

}  // namespace qv
