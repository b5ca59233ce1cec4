// The usage lines of the console commands and of the service words, as the
// banner prints them.
#pragma once

#include <string_view>

namespace qv {

void PrintConsoleUsage(std::string_view word);
void PrintServiceUsage(std::string_view word);

}  // namespace qv
