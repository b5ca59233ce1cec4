/*
 * Encodes and decodes messages in buffers the callers supply. Building has a fixed order: the kind
 * goes in first, the fields are appended one behind the other, and sequence, length and checksum
 * come last, as they depend on the finished bytes. Reading checks a message as a whole, then walks
 * its fields, and a visitor picks values out with the typed getters. Decoded data is a view into
 * the received bytes, so it lasts only as long as that buffer is left alone.
 */
#include "net/corvanel/CorvanelWire.h"

#include <cstdio>
#include <cstring>

namespace qv {

namespace corvanel {

// Puts other codes into the 0x54 group by their low byte alone: 32 becomes 0x5420, and so does
// 288. The codes tested first need their own mapping, as 5 would otherwise come out as 0x5405 and
// not as kAccessDenied, 0x540D.
CorvanelStatus StatusOfWin32Error(uint32_t code) {
  constexpr uint32_t kFileNotFound = 2, kPathNotFound = 3, kAccessDeniedCode = 5;
  if (code == kFileNotFound || code == kPathNotFound) return kNotFound;
  if (code == kAccessDeniedCode) return kAccessDenied;
  return static_cast<CorvanelStatus>(0x5400 + (code & 255));
}

}  // namespace corvanel

namespace {

using namespace corvanel;

// Highest byte first: 0x0401 in width 2 is shifted by 8, then by 0, and gives 04 01. Bits above
// the width are dropped silently, so the caller must pick a width that holds the value.
void PutBig(uint8_t* at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

uint64_t GetBig(const uint8_t* at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value = (value << 8) | at[i];
  return value;
}

size_t EncodeField(uint8_t* at, size_t capacity, const CorvanelField& field) {
  auto number = [&](uint8_t type, size_t width) -> size_t {
    if (capacity < 2 + width) return 0;
    at[0] = type;
    at[1] = field.tag;
    PutBig(at + 2, field.number, width);
    return 2 + width;
  };
  switch (field.form) {
    case CorvanelField::Form::kByte:
      return number(kByte, 1);
    case CorvanelField::Form::kWord:
      return number(kWord, 2);
    case CorvanelField::Form::kQuad:
      return number(kQuad, 8);
    case CorvanelField::Form::kData:
    case CorvanelField::Form::kText: {
      const bool text = field.form == CorvanelField::Form::kText;
      // A text that is not empty counts its NUL: "abc" gives count 4 and a field of 10 bytes, an
      // empty text count 0 and 6 bytes.
      const size_t count = field.count + (text && field.count > 0 ? 1 : 0);
      // Testing for 6 bytes first keeps `capacity - 6` from wrapping round to a huge number.
      if (count > UINT32_MAX || capacity < 6 || capacity - 6 < count) return 0;
      CorvanelPutDataHeader(at, capacity, static_cast<char>(field.tag),
                            static_cast<uint32_t>(count));
      if (field.count > 0) std::memcpy(at + 6, field.data, field.count);
      if (count > field.count) at[6 + field.count] = 0;
      return 6 + count;
    }
  }
  return 0;
}

size_t AppendFields(uint8_t* buffer, size_t capacity, size_t offset,
                    std::initializer_list<CorvanelField> fields) {
  // 0 can stand for failure because a written field takes at least 3 bytes. Earlier fields are
  // already in the buffer by then, so its contents are of no use after a failure.
  for (const CorvanelField& field : fields) {
    const size_t written = EncodeField(buffer + offset, capacity - offset, field);
    if (written == 0) return 0;
    offset += written;
  }
  return offset;
}

// Header fields are written only once the buffer is known to hold them.
size_t StartMessage(uint8_t* buffer, size_t capacity, uint16_t kind) {
  if (buffer == nullptr || capacity < kHeaderSize + 1) return 0;
  PutBig(buffer + 8, kind, 2);
  // This byte lies behind the returned size, which is why one byte more than the header is asked
  // for; the first field overwrites it.
  buffer[kHeaderSize] = 0;
  return kHeaderSize;
}

}  // namespace

CorvanelField CorvanelField::Byte(char tag, uint8_t value) {
  return {Form::kByte, static_cast<uint8_t>(tag), value};
}
CorvanelField CorvanelField::Word(char tag, uint16_t value) {
  return {Form::kWord, static_cast<uint8_t>(tag), value};
}
CorvanelField CorvanelField::Quad(char tag, uint64_t value) {
  return {Form::kQuad, static_cast<uint8_t>(tag), value};
}
// Only the pointer is kept, here and in Text, so the bytes have to live until the build call has
// copied them.
CorvanelField CorvanelField::Data(char tag, const void* data, size_t count) {
  return {Form::kData, static_cast<uint8_t>(tag), 0, data, count};
}
CorvanelField CorvanelField::Text(char tag, std::string_view text) {
  return {Form::kText, static_cast<uint8_t>(tag), 0, text.data(), text.size()};
}

size_t CorvanelBuildMessage(uint8_t* buffer, size_t capacity, uint16_t kind, uint16_t sequence,
                            std::initializer_list<CorvanelField> fields) {
  size_t total = StartMessage(buffer, capacity, kind);
  if (total == 0) return 0;
  total = AppendFields(buffer, capacity, total, fields);
  if (total == 0) return 0;
  CorvanelFinishMessage(buffer, total, sequence);
  return total;
}

size_t CorvanelBuildReply(uint8_t* buffer, size_t capacity, uint16_t answeredKind,
                          uint16_t sequence, CorvanelStatus status,
                          std::optional<std::string_view> text,
                          std::initializer_list<CorvanelField> fields) {
  size_t total = StartMessage(buffer, capacity, kReply);
  if (total == 0) return 0;
  total = AppendFields(buffer, capacity, total,
                       {CorvanelField::Word('>', answeredKind), CorvanelField::Word('#', status)});
  // An absent text leaves the '*' field out, while an empty one still sends it with count 0.
  if (total != 0 && text)
    total = AppendFields(buffer, capacity, total, {CorvanelField::Text('*', *text)});
  if (total != 0) total = AppendFields(buffer, capacity, total, fields);
  if (total == 0) return 0;
  CorvanelFinishMessage(buffer, total, sequence);
  return total;
}

// The sequence must be in place before the sum is taken, since the checksum covers everything from
// offset 6 on. The length leaves out its own four bytes: a total of 14 is stored as 10, and 8
// bytes are summed.
void CorvanelFinishMessage(uint8_t* buffer, size_t total, uint16_t sequence) {
  PutBig(buffer + 6, sequence, 2);
  PutBig(buffer, total - 4, 4);
  PutBig(buffer + 4, CorvanelChecksum(buffer + 6, total - 6), 2);
}

size_t CorvanelPutDataHeader(uint8_t* buffer, size_t capacity, char tag, uint32_t count) {
  if (capacity < 6) return 0;
  buffer[0] = kData;
  buffer[1] = static_cast<uint8_t>(tag);
  PutBig(buffer + 2, count, 4);
  return 6;
}

// Adds 16-bit pairs with the low byte first, unlike the big-endian fields, and keeps the low 16
// bits. An odd last byte counts as if a zero followed it: 01 02 03 gives 0x0201 + 0x03 = 0x0204.
uint16_t CorvanelChecksum(const uint8_t* bytes, size_t count) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < count; i += 2) sum += bytes[i] + 256u * bytes[i + 1];
  if (i < count) sum += bytes[i];
  return static_cast<uint16_t>(sum);
}

std::optional<CorvanelMessage> CorvanelCheckMessage(const uint8_t* bytes, size_t available) {
  if (bytes == nullptr || available < kHeaderSize) return std::nullopt;
  const uint64_t length = GetBig(bytes, 4);
  // The length must cover the 6 header bytes behind it, or `length - 2` could wrap. In 64 bits
  // `length + 4` cannot overflow, even for 0xFFFFFFFF.
  if (length < kHeaderSize - 4 || length + 4 > available) return std::nullopt;
  if (CorvanelChecksum(bytes + 6, length - 2) != GetBig(bytes + 4, 2)) return std::nullopt;
  return CorvanelMessage{bytes, static_cast<uint32_t>(length),
                         static_cast<uint16_t>(GetBig(bytes + 6, 2)),
                         static_cast<uint16_t>(GetBig(bytes + 8, 2))};
}

// Judges by the first field's type at offset 10 alone, so it needs at least 11 bytes; a bare
// header answers false.
bool CorvanelLooksLikeMessage(const uint8_t* bytes, size_t available) {
  if (bytes == nullptr || available <= kHeaderSize) return false;
  const uint8_t type = bytes[kHeaderSize];
  return (type >= kByte && type <= kQuad) || type == kData;
}

size_t CorvanelFieldSize(const uint8_t* field, size_t left) {
  if (left < 2) return 0;
  size_t size = 0;
  switch (field[0]) {
    case kByte:
      size = 3;
      break;
    case kWord:
      size = 4;
      break;
    case kLong:
      size = 6;
      break;
    case kQuad:
      size = 10;
      break;
    case kData:
      if (left < 6) return 0;
      // A count of 4 gives a size of 10; with only 9 bytes left, the comparison at the end turns
      // that into 0.
      size = 6 + GetBig(field + 2, 4);
      break;
    default:
      return 0;
  }
  return size <= left ? size : 0;
}

// The walk is sure to end, since a size that is not 0 is at least 3. One cut short by an unusable
// field also answers success, so a caller that depends on a field has to note in the visitor
// whether it came.
CorvanelStatus CorvanelForEachField(const CorvanelMessage& message,
                                    const CorvanelFieldVisitor& visitor) {
  const size_t end = message.Total();
  for (size_t at = kHeaderSize; at < end;) {
    const size_t size = CorvanelFieldSize(message.bytes + at, end - at);
    if (size == 0) break;
    const CorvanelFieldView field{message.bytes[at], message.bytes[at + 1], message.bytes + at + 2,
                                  size};
    if (const CorvanelStatus status = visitor(field); status != kSuccess) return status;
    at += size;
  }
  return kSuccess;
}

namespace {

// The width read is that of Number, so a getter must pair the type with an integer of the same
// size. On a mismatch `value` stays as it was.
template <typename Number>
size_t GetNumber(const CorvanelFieldView& field, uint8_t type, Number& value) {
  if (field.type != type || field.value == nullptr) return 0;
  value = static_cast<Number>(GetBig(field.value, sizeof(Number)));
  return field.size;
}

}  // namespace

size_t CorvanelGetByte(const CorvanelFieldView& field, uint8_t& value) {
  return GetNumber(field, kByte, value);
}
size_t CorvanelGetWord(const CorvanelFieldView& field, uint16_t& value) {
  return GetNumber(field, kWord, value);
}
size_t CorvanelGetLong(const CorvanelFieldView& field, uint32_t& value) {
  return GetNumber(field, kLong, value);
}
size_t CorvanelGetQuad(const CorvanelFieldView& field, uint64_t& value) {
  return GetNumber(field, kQuad, value);
}
size_t CorvanelGetData(const CorvanelFieldView& field, std::span<const uint8_t>& value) {
  if (field.type != kData || field.value == nullptr) return 0;
  // The value begins with the four-byte count; taking type, tag and count off a field of 10 bytes
  // leaves 4 bytes of data.
  value = {field.value + 4, field.size - 6};
  return field.size;
}

std::string_view CorvanelTextOf(std::span<const uint8_t> data) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

// 0x5402 gives "No such file or directory: 5-4-2"; 0x5420 has no text and gives "5-4-32".
std::string CorvanelStatusText(CorvanelStatus status) {
  struct Known {
    CorvanelStatus status;
    const char* text;
  };
  static constexpr Known kTexts[] = {
      {kClosed, "Connection is closed"},         {kIntegrityViolation, "Integrity violation"},
      {kStopped, "The transfer was stopped"},
      {kAuthRefused, "Authentification failed"}, {kNotFound, "No such file or directory"},
      {kAccessDenied, "Permission denied"},      {kInvalidArgument, "Invalid argument"},
      {kNameTooLong, "File name too long"},      {kMarkerNotFound, "Marker isn't found"},
  };
  char parts[32];
  std::snprintf(parts, sizeof parts, "%d-%d-%d", status >> 12, (status >> 8) & 15, status & 255);
  for (const Known& known : kTexts)
    if (known.status == status) return std::string(known.text) + ": " + parts;
  return parts;
}

}  // namespace qv
