// Where a producer of bytes (the XML writer, a file writer) sends its output.
#pragma once

#include <cstddef>

namespace qv {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Takes all `size` bytes or fails; after a failure the output is unusable.
  virtual bool Write(const char* data, size_t size) = 0;
};

}  // namespace qv
