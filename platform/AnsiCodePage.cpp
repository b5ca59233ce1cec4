/*
 * Converts UTF-8 to Windows-1252 through an iconv handle that lives for one call. The text passes
 * through a 256-byte buffer, and a character iconv stops at becomes "?" and is stepped over by the
 * length its lead byte gives. When the handle cannot be opened, the UTF-8 text is returned
 * unchanged.
 */
#include "platform/AnsiCodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace qv {
namespace {

// The bytes of the UTF-8 sequence a lead byte starts; 1 for a stray byte.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

class Converter {
 public:
  Converter() : handle_(iconv_open("CP1252", "UTF-8")) {}
  ~Converter() {
    if (Valid()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  std::string Convert(std::string_view utf8) {
    std::string out;
    std::string input(utf8);
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
      char* next = buffer;
      size_t outLeft = sizeof buffer;
      const size_t result = iconv(handle_, &in, &inLeft, &next, &outLeft);
      out.append(buffer, static_cast<size_t>(next - buffer));
      // E2BIG only means the buffer is full: iconv has already moved `in` and `inLeft` past what
      // it converted, so the next round continues there.
      if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
      // A character the code page lacks, or a broken or cut-off sequence.
      out += '?';
      // E4 B8 AD skips three bytes for one "?"; a text that ends after E4 B8 skips just the two
      // left, so `inLeft` cannot wrap below zero.
      const size_t skipped = std::min(inLeft, SequenceLength(static_cast<unsigned char>(*in)));
      in += skipped;
      inLeft -= skipped;
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t handle_;
};

}  // namespace

std::string Utf8ToAnsiCodePage(std::string_view utf8) {
  Converter converter;
  if (!converter.Valid()) return std::string(utf8);
  return converter.Convert(utf8);
}

}  // namespace qv
