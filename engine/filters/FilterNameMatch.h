// The name match of the filters: an item's name against one mask pattern,
// case ignored for A to Z only, "*" any run of characters, "?" exactly one.
#pragma once

#include <string_view>

// A pattern ending in ".*" also takes a name without a dot: "report.*"
// matches "report", "*.*" matches every name; ".*" alone stays as it is.
bool MatchesFilterName(std::string_view name, std::string_view pattern);

// The mask components that the path tests take for any entry, unmatched.
bool IsAnyEntryComponent(std::string_view component);
