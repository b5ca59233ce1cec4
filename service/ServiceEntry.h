// The program's entry: a service word, else a console command, else the banner.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv {

// The words after the program's own name; the exit code.
uint32_t ServiceEntry(std::span<const std::u16string> words);

// The banner and the usage lines of every command.
void PrintBanner();

}  // namespace qv
