// Path texts: POSIX paths with "/" as the one separator.
#pragma once

#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"

namespace qv {

inline constexpr char kPathSeparator = '/';

// "a" and "b" give "a/b" with exactly one separator between them; an empty
// side gives the other side.
std::string JoinPath(std::string_view folder, std::string_view name);

struct PathParts {
  std::string parent;
  std::string name;
};

// Splits at the last separator once trailing separators are dropped:
// "/a/b/" gives "/a" and "b", "/a" gives "/" and "a", "a" gives "" and "a".
PathParts SplitPath(std::string_view path);

// Drops trailing separators; the root "/" stays.
std::string WithoutTrailingSeparator(std::string_view path);

// An empty path becomes "/"; any other gets "/" unless it already ends in one.
void AddTrailingSeparator(std::string& path);

// Every function that touches a file checks its path here first: fewer than 2
// or more than 32767 characters fail with E_FAIL, except the root "/"; a path
// holding a NUL character fails with E_INVALIDARG.
HRESULT CheckPath(std::string_view path);

}  // namespace qv
