/*
 * Builds and reads records: a code, then one field with its length for each option that has a
 * value. The options convert their own values, while the code here keeps the lengths and bounds,
 * and a failure anywhere makes the whole result 0. Parsing fills only options still absent, so a
 * caller hands in fresh ones.
 */
#include "service/FieldRecord.h"

#include <cstring>

namespace qv {
namespace {

uint16_t ReadU16(const uint8_t* in) { return static_cast<uint16_t>(in[0] | in[1] << 8); }

void WriteU16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

bool ReadFieldText(const uint8_t* in, size_t size, std::u16string& text, size_t& used) {
  text.clear();
  // Goes by whole units, so an odd last byte is never read.
  for (size_t at = 0; at + 2 <= size; at += 2) {
    const char16_t unit = ReadU16(in + at);
    if (unit == 0) {
      used = at + 2;
      return true;
    }
    text += unit;
  }
  return false;
}

uint8_t* WriteFieldText(uint8_t* out, size_t room, std::u16string_view text) {
  // "-d" takes 6 bytes with its NUL and so needs 8 of room.
  const size_t bytes = 2 * (text.size() + 1);
  // Two bytes are always left after a text.
  if (room < bytes + 2) return nullptr;
  for (const char16_t unit : text) {
    WriteU16(out, unit);
    out += 2;
  }
  WriteU16(out, 0);
  return out + 2;
}

size_t BuildFieldRecord(uint16_t code, uint8_t* buffer, size_t capacity, const OptionList& options) {
  if (capacity < 2) return 0;
  WriteU16(buffer, code);
  uint8_t* at = buffer + 2;
  uint8_t* const end = buffer + capacity;
  for (const FieldOption* option : options) {
    if (!option->HasValue()) continue;
    if (end - at < 2) return 0;
    uint8_t* const length = at;
    uint8_t* value = WriteFieldText(at + 2, static_cast<size_t>(end - at - 2), option->Name());
    if (!value) return 0;
    uint8_t* const after = option->WriteValue(value, static_cast<size_t>(end - value));
    if (!after || after - length - 2 > 0xFFFF) return 0;
    // The length is known only once the value is written, so its place is filled last. It leaves
    // out its own two bytes: "-bt" is 8 bytes of name and 8 of value, length 16.
    WriteU16(length, static_cast<uint16_t>(after - length - 2));
    at = after;
  }
  return static_cast<size_t>(at - buffer);
}

size_t ParseFieldRecord(const uint8_t* buffer, size_t size, uint16_t code, const OptionList& options) {
  if (size < 2 || ReadU16(buffer) != code) return 0;
  size_t at = 2;
  std::u16string name;
  while (at < size) {
    if (size - at < 2) return 0;
    const size_t length = ReadU16(buffer + at);
    const uint8_t* const field = buffer + at + 2;
    // Compared with the bytes left, so the step to the next field cannot pass the end.
    if (length > size - at - 2) return 0;
    size_t nameBytes = 0;
    if (!ReadFieldText(field, length, name, nameBytes)) return 0;
    for (FieldOption* option : options) {
      // An option that has its value is passed over, so the first field of a name wins; a field no
      // option takes is skipped by its length.
      if (option->HasValue() || option->Name() != name) continue;
      if (!option->ReadValue(field + nameBytes, length - nameBytes)) return 0;
      break;
    }
    at += 2 + length;
  }
  return at;
}

uint16_t GetFieldRecordCode(const uint8_t* buffer, size_t size) {
  return size < 2 ? 0 : ReadU16(buffer);
}

bool ValidateOptions(const OptionList& options) {
  if (options.empty()) return false;
  for (const FieldOption* option : options)
    if (!option->IsValid()) return false;
  return true;
}

size_t ParseCommandLineOptions(Arguments arguments, const OptionList& options) {
  std::vector<bool> used(arguments.size(), false);
  size_t counted = 0;
  for (FieldOption* option : options) {
    for (size_t at = 0; at < arguments.size(); ++at) {
      if (used[at] || arguments[at] != option->Name()) continue;
      const size_t taken = option->ParseArgs(arguments.subspan(at + 1));
      if (taken > 0) {
        // Marks the name and its values, so a word taken as a value is not read again as the name
        // of a later option.
        for (size_t i = at; i <= at + taken && i < used.size(); ++i) used[i] = true;
        ++counted;
      }
      break;
    }
  }
  return counted;
}

}  // namespace qv
