// The storage server's binary messages: a 10-byte header (length, checksum,
// sequence, kind) and typed, tagged fields, all numbers big-endian. A pure
// codec over the caller's bytes: it owns no memory and keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv {

using CorvanelStatus = uint16_t;

namespace corvanel {

inline constexpr size_t kHeaderSize = 10;

// Message kinds.
inline constexpr uint16_t kAuthResult = 0x0010;
inline constexpr uint16_t kReply = 0x0020;
inline constexpr uint16_t kHello = 0x0050;
inline constexpr uint16_t kAuthChallenge = 0x0100;
inline constexpr uint16_t kListFolder = 0x0200;
inline constexpr uint16_t kItemInfo = 0x0300;
inline constexpr uint16_t kGetPiece = 0x0400;
inline constexpr uint16_t kPutFile = 0x0401;
inline constexpr uint16_t kMove = 0x0402;
inline constexpr uint16_t kCreateFolder = 0x0500;
inline constexpr uint16_t kDeleteFolder = 0x0600;
inline constexpr uint16_t kDeleteFile = 0x0601;
inline constexpr uint16_t kDispatcherLookup = 0x2002;

// Field types.
inline constexpr uint8_t kByte = 0x10;
inline constexpr uint8_t kWord = 0x11;
inline constexpr uint8_t kLong = 0x12;
inline constexpr uint8_t kQuad = 0x13;
inline constexpr uint8_t kData = 0x20;

// Statuses: class = code >> 12, category = (code >> 8) & 15, detail = code & 255.
inline constexpr CorvanelStatus kGoesOn = 0x1100;
inline constexpr CorvanelStatus kClosed = 0x1200;
// A stop of the work ended a transfer between two of its pieces; no server
// sends it.
inline constexpr CorvanelStatus kStopped = 0x1300;
inline constexpr CorvanelStatus kSuccess = 0x2100;
inline constexpr CorvanelStatus kSettingsRead = 0x24C8;
inline constexpr CorvanelStatus kProtocolError = 0x5000;
inline constexpr CorvanelStatus kNoStatus = 0x5001;
inline constexpr CorvanelStatus kIntegrityViolation = 0x5003;
inline constexpr CorvanelStatus kVersionNotSupported = 0x5200;
inline constexpr CorvanelStatus kAuthRefused = 0x5300;
inline constexpr CorvanelStatus kNotFound = 0x5402;
inline constexpr CorvanelStatus kAccessDenied = 0x540D;
inline constexpr CorvanelStatus kInvalidArgument = 0x5416;
inline constexpr CorvanelStatus kNameTooLong = 0x5424;
inline constexpr CorvanelStatus kMarkerNotFound = 0x54C9;

inline constexpr int StatusClass(CorvanelStatus status) { return status >> 12; }

// The status of a local system error (a Win32 code).
CorvanelStatus StatusOfWin32Error(uint32_t code);

}  // namespace corvanel

// One field to encode. A text is sent with its terminating NUL counted; an
// empty text is a data field of count 0.
struct CorvanelField {
  enum class Form : uint8_t { kByte, kWord, kQuad, kData, kText };
  Form form;
  uint8_t tag;
  uint64_t number = 0;
  const void* data = nullptr;
  size_t count = 0;

  static CorvanelField Byte(char tag, uint8_t value);
  static CorvanelField Word(char tag, uint16_t value);
  static CorvanelField Quad(char tag, uint64_t value);
  static CorvanelField Data(char tag, const void* data, size_t count);
  static CorvanelField Text(char tag, std::string_view text);
};

// Each answers the total length written, 0 when the buffer is too small.
size_t CorvanelBuildMessage(uint8_t* buffer, size_t capacity, uint16_t kind, uint16_t sequence,
                            std::initializer_list<CorvanelField> fields);
// A reply: '>' the answered kind, '#' the status, '*' the text when one is
// given, then the further fields.
size_t CorvanelBuildReply(uint8_t* buffer, size_t capacity, uint16_t answeredKind,
                          uint16_t sequence, CorvanelStatus status,
                          std::optional<std::string_view> text,
                          std::initializer_list<CorvanelField> fields);
// Writes sequence, length and checksum of a message of `total` bytes whose
// kind and fields are in place.
void CorvanelFinishMessage(uint8_t* buffer, size_t total, uint16_t sequence);
// A data-field header alone (type, tag, count), for bytes already placed
// behind it; answers 6, or 0 when it does not fit.
size_t CorvanelPutDataHeader(uint8_t* buffer, size_t capacity, char tag, uint32_t count);

uint16_t CorvanelChecksum(const uint8_t* bytes, size_t count);

// A received message whose checksum holds, its header in host order.
struct CorvanelMessage {
  const uint8_t* bytes = nullptr;  // from the length field on
  uint32_t length = 0;             // bytes after the length field
  uint16_t sequence = 0;
  uint16_t kind = 0;
  size_t Total() const { return size_t{length} + 4; }
};

// The total length the first four bytes of a message claim.
inline size_t CorvanelClaimedTotal(const uint8_t* bytes) {
  return (size_t{bytes[0]} << 24 | size_t{bytes[1]} << 16 | size_t{bytes[2]} << 8 | bytes[3]) + 4;
}

// Checks a message at the start of `available` bytes; none when fewer bytes
// than it claims are at hand, its header is short or its checksum differs.
std::optional<CorvanelMessage> CorvanelCheckMessage(const uint8_t* bytes, size_t available);
// Whether the bytes begin like a message rather than a TLS record.
bool CorvanelLooksLikeMessage(const uint8_t* bytes, size_t available);

// One field as it stands in a message.
struct CorvanelFieldView {
  uint8_t type = 0;
  uint8_t tag = 0;
  const uint8_t* value = nullptr;  // after type and tag
  size_t size = 0;                 // the whole field
};

// The size of the field at `field` by its type, 0 for an unknown type or one
// that does not end within `left` bytes.
size_t CorvanelFieldSize(const uint8_t* field, size_t left);

using CorvanelFieldVisitor = std::function<CorvanelStatus(const CorvanelFieldView&)>;
// Walks the fields until an unknown type or the end of the message; a visitor
// answer other than success stops the walk and is returned.
CorvanelStatus CorvanelForEachField(const CorvanelMessage& message,
                                    const CorvanelFieldVisitor& visitor);

// Typed getters: the field size when the type matches, else 0.
size_t CorvanelGetByte(const CorvanelFieldView& field, uint8_t& value);
size_t CorvanelGetWord(const CorvanelFieldView& field, uint16_t& value);
size_t CorvanelGetLong(const CorvanelFieldView& field, uint32_t& value);
size_t CorvanelGetQuad(const CorvanelFieldView& field, uint64_t& value);
size_t CorvanelGetData(const CorvanelFieldView& field, std::span<const uint8_t>& value);

// A text of a data field: its bytes without the one terminating NUL (a NUL
// inside stays, for the caller to refuse).
std::string_view CorvanelTextOf(std::span<const uint8_t> data);

// "<text>: c-g-d" for a status with a text, "c-g-d" otherwise.
std::string CorvanelStatusText(CorvanelStatus status);

}  // namespace qv
