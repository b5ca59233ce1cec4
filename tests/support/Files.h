// Whole files in and out of strings, for fixtures and checks.
#pragma once

#include <string>
#include <string_view>

namespace qv::test {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
// True when anything is at the path; a link counts itself, not followed.
bool PathExists(const std::string& path);

}  // namespace qv::test
