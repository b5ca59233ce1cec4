// The lines of an FTP LIST reply, in the Unix form ("-rw-r--r-- 1 user group
// 12 Dec 16 12:00 name") and the DOS form ("12-16-26 12:00PM <DIR> name").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FindData.h"

namespace qv {

// Fills the record from one line, the name as its bytes came; false for a
// line of neither form ("total 12"). `now` (a file time) places a date
// given without its year in the year before it.
bool ParseFtpListLine(std::string_view line, uint64_t now, FindData& found);

}  // namespace qv
