// A log file that grows by whole lines and is kept below a size limit. Only
// one process writes it at a time: a line meets a file that another process
// holds and is dropped rather than waiting or interleaving with its writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Appends the line (its end of line included) to the file, creating it when
// missing. False, with nothing written, when the file cannot be opened or
// another process holds it. A file that existed before and reaches `limit`
// bytes is cut in place to about its newest 80 % of `limit`, starting with a
// whole line; a file this call created is never cut.
bool AppendLogLine(const std::string& path, std::string_view line, uint64_t limit);
// The file exists, is no link, can be read and written, and no process holds
// it the way a writer of AppendLogLine does: it may be shown or removed now.
bool IsLogFileFree(const std::string& path);

}  // namespace qv
