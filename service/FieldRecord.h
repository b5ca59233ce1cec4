// The one format of the service's requests, replies and event files: a 16-bit
// code, then fields of a 16-bit length L, a NUL-terminated UTF-16LE name and
// the value. Little-endian, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "service/FieldOptions.h"

namespace qv {

using OptionList = std::vector<FieldOption*>;

// The options with a value, in order; the total size, or 0 when the record
// does not fit in `capacity`.
size_t BuildFieldRecord(uint16_t code, uint8_t* buffer, size_t capacity, const OptionList& options);

// Gives each option the value of the first field of its name; 0 when the
// record is shorter than 2 bytes, has another code or holds a malformed
// field, else the bytes read.
size_t ParseFieldRecord(const uint8_t* buffer, size_t size, uint16_t code, const OptionList& options);

// The first 16-bit value; 0 when the record is shorter than 2 bytes.
uint16_t GetFieldRecordCode(const uint8_t* buffer, size_t size);

// False at the first option that is not valid, and for no options.
bool ValidateOptions(const OptionList& options);
// The result of a request that lacks an option it needs, whether the console
// client finds it missing or the service does.
inline constexpr uint32_t kOptionMissing = 13;

// Each option takes the arguments after the first unused argument equal to its
// name; the number of options that took a value.
size_t ParseCommandLineOptions(Arguments arguments, const OptionList& options);

// The UTF-16LE bytes of a text and its NUL, and their reading back from a
// field: false when no NUL lies within the `size` bytes; `used` counts the
// bytes up to and with the NUL. The writing needs two bytes of room beyond
// the NUL, else it writes nothing and answers nullptr.
bool ReadFieldText(const uint8_t* in, size_t size, std::u16string& text, size_t& used);
uint8_t* WriteFieldText(uint8_t* out, size_t room, std::u16string_view text);

}  // namespace qv
