// A FIFO that no program writes into, put where a file is expected. A reader
// that opens it as a plain file waits for a writer that never comes; the
// checks below give it one once their limit has passed, so a test of a
// reader that must not wait fails instead of hanging.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace qv::test {

// Makes the FIFO at `path` and runs `call`, which may open it; true when the
// call returned within `limit`. A call still waiting then is let go by a
// writer that opens the FIFO and closes it at once, and the answer is false.
bool EndsBeforeAWriterComes(const std::string& path, const std::function<void()>& call,
                            std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace qv::test
