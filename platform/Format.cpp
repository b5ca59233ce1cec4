#include "platform/Format.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace qv {

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (size > 0) {
    out.resize(static_cast<size_t>(size));
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

std::string Hex64(uint64_t value) { return Format("%016" PRIX64, value); }

std::string Int64ToString(int64_t value) { return Format("%" PRId64, value); }

}  // namespace qv
