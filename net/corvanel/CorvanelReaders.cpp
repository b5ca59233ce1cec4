/*
 * Turns received messages into plain structs. Each reader resets its output, walks the fields with
 * CorvanelForEachField, stores those whose tags it knows and passes over other tags, except that
 * the reply header ends at the first one. Several readers collect type errors in a TypedReader, so
 * the walk goes on and the error is answered at the end. Texts and data are views into the
 * message, valid only as long as its buffer keeps those bytes.
 */
#include "net/corvanel/CorvanelReaders.h"

namespace qv {

using namespace corvanel;

namespace {

// Reads numbers of one type by tag; a field of the right tag and another type
// marks the message as malformed.
struct TypedReader {
  // Stays set once one field has failed, so a reader tests it a single time after the walk.
  bool mismatch = false;

  // Number is deduced from both the getter and the target, so a pair that disagrees does not
  // compile: CorvanelGetLong needs a uint32_t, CorvanelGetWord a uint16_t.
  template <typename Number>
  void Read(const CorvanelFieldView& field, size_t (*get)(const CorvanelFieldView&, Number&),
            Number& value) {
    if (get(field, value) == 0) mismatch = true;
  }
};

}  // namespace

CorvanelStatus CorvanelParseReplyHeader(const CorvanelMessage& message,
                                        CorvanelReplyHeader& header) {
  header = {};
  bool hasStatus = false;
  CorvanelStatus status = kNoStatus;
  if (message.Total() < 12) return kNoStatus;
  // The walk's own result is dropped: stopping at a foreign tag is the normal end of a header, and
  // the answer comes from '#' alone.
  CorvanelForEachField(message, [&](const CorvanelFieldView& field) -> CorvanelStatus {
    switch (field.tag) {
      case '>':
        CorvanelGetWord(field, header.answeredKind);
        return kSuccess;
      case '#':
        // The last '#' wins; one that cannot be read as a word also cancels an earlier good one.
        hasStatus = CorvanelGetWord(field, status) != 0;
        if (!hasStatus) status = kNoStatus;
        return kSuccess;
      case '*': {
        std::span<const uint8_t> data;
        header.text = CorvanelGetData(field, data) != 0 ? CorvanelTextOf(data) : std::string_view();
        return kSuccess;
      }
      default:
        return kGoesOn;  // the header ends at the first other tag
    }
  });
  return hasStatus ? status : kNoStatus;
}

// Answers kSuccess whatever the fields hold. An absent field keeps the 0 from the reset, so a
// caller that depends on one has to test its value.
CorvanelStatus CorvanelReadGreeting(const CorvanelMessage& message, CorvanelGreeting& greeting) {
  greeting = {};
  CorvanelForEachField(message, [&](const CorvanelFieldView& field) {
    switch (field.tag) {
      case 'v':
        CorvanelGetByte(field, greeting.version);
        break;
      case 'm':
        CorvanelGetByte(field, greeting.mode);
        break;
      case 's':
        CorvanelGetByte(field, greeting.startTls);
        break;
      case 'b':
        CorvanelGetLong(field, greeting.bufferSize);
        break;
    }
    return kSuccess;
  });
  return kSuccess;
}

CorvanelStatus CorvanelReadChallenge(const CorvanelMessage& message, CorvanelChallenge& challenge) {
  challenge = {};
  // The only reader that answers with the walk's own status, so the error from inside the loop
  // reaches the caller.
  return CorvanelForEachField(message, [&](const CorvanelFieldView& field) {
    uint8_t value = 0;
    // The byte is read before the tag is looked at, so a field of another type fails the challenge
    // even when its tag is unknown.
    if (CorvanelGetByte(field, value) == 0) return kInvalidArgument;
    if (field.tag == 'a') challenge.type = value;
    if (field.tag == 'i') challenge.item = value;
    return kSuccess;
  });
}

CorvanelStatus CorvanelReadAuthResult(const CorvanelMessage& message, CorvanelAuthResult& result) {
  result = {};
  TypedReader reader;
  CorvanelForEachField(message, [&](const CorvanelFieldView& field) {
    std::span<const uint8_t> data;
    switch (field.tag) {
      case 'k':
        reader.Read(field, CorvanelGetQuad, result.exchange);
        break;
      case 'v':
        reader.Read(field, CorvanelGetQuad, result.verdict);
        break;
      case 'm':
        // A text of another type is passed over without marking a mismatch. hasText tells an empty
        // text from none.
        if (CorvanelGetData(field, data) != 0) {
          result.text = CorvanelTextOf(data);
          result.hasText = true;
        }
        break;
    }
    return kSuccess;
  });
  return reader.mismatch ? kInvalidArgument : kSuccess;
}

// Absent fields stay 0 and are no error; only a known tag with the wrong type is.
CorvanelStatus CorvanelReadItemInfo(const CorvanelMessage& message, CorvanelItemInfo& info) {
  info = {};
  TypedReader reader;
  CorvanelForEachField(message, [&](const CorvanelFieldView& field) {
    switch (field.tag) {
      case 's':
        reader.Read(field, CorvanelGetQuad, info.size);
        break;
      case 't':
        reader.Read(field, CorvanelGetQuad, info.time);
        break;
      case 'a':
        reader.Read(field, CorvanelGetWord, info.attributes);
        break;
    }
    return kSuccess;
  });
  return reader.mismatch ? kInvalidArgument : kSuccess;
}

CorvanelStatus CorvanelReadPiece(const CorvanelMessage& message, CorvanelPiece& piece) {
  piece = {};
  TypedReader reader;
  CorvanelForEachField(message, [&](const CorvanelFieldView& field) {
    switch (field.tag) {
      case 'd':
        // No bytes are copied here: the piece must be used up before the next receive refills the
        // session's receiveBuffer.
        if (CorvanelGetData(field, piece.data) == 0) reader.mismatch = true;
        break;
      case 'o':
        reader.Read(field, CorvanelGetQuad, piece.offset);
        break;
      case 's':
        reader.Read(field, CorvanelGetQuad, piece.totalSize);
        // Tells a reported total of 0 from no report at all.
        piece.hasTotalSize = true;
        break;
    }
    return kSuccess;
  });
  return reader.mismatch ? kInvalidArgument : kSuccess;
}

CorvanelStatus CorvanelReadPutAnswer(const CorvanelMessage& message, CorvanelPutAnswer& answer) {
  answer = {};
  TypedReader reader;
  CorvanelForEachField(message, [&](const CorvanelFieldView& field) {
    switch (field.tag) {
      case 'o':
        reader.Read(field, CorvanelGetQuad, answer.offset);
        break;
      case 'c':
        reader.Read(field, CorvanelGetQuad, answer.count);
        break;
    }
    return kSuccess;
  });
  return reader.mismatch ? kInvalidArgument : kSuccess;
}

size_t CorvanelReadListItems(const CorvanelMessage& message,
                             const std::function<void(const CorvanelListItem&)>& onItem,
                             std::string_view& marker) {
  size_t count = 0;
  CorvanelForEachField(message, [&](const CorvanelFieldView& field) {
    std::span<const uint8_t> record;
    if (field.tag != 'i' || CorvanelGetData(field, record) == 0) return kSuccess;
    // The record is a run of fields of its own, walked within its bytes.
    CorvanelListItem item;
    // The size counts from the field's tag byte, so adding it lands on the next tag.
    for (size_t at = 0; at < record.size();) {
      const size_t size = CorvanelFieldSize(record.data() + at, record.size() - at);
      // Without this stop the loop would never advance. The fields read so far are kept, and the
      // item is still handed on and counted.
      if (size == 0) break;
      const CorvanelFieldView inner{record[at], record[at + 1], record.data() + at + 2, size};
      std::span<const uint8_t> name;
      switch (inner.tag) {
        case 'n':
          if (CorvanelGetData(inner, name) != 0) item.name = CorvanelTextOf(name);
          break;
        case 's':
          CorvanelGetQuad(inner, item.size);
          break;
        case 't':
          CorvanelGetQuad(inner, item.time);
          break;
        case 'a':
          CorvanelGetWord(inner, item.attributes);
          break;
      }
      at += size;
    }
    onItem(item);
    // A view into the message, to be copied if it must outlive the buffer. An item without a name
    // leaves it empty; a reply without items leaves the caller's value untouched.
    marker = item.name;
    ++count;
    return kSuccess;
  });
  return count;
}

CorvanelStatus CorvanelReadDispatcherReply(const CorvanelMessage& message,
                                           CorvanelServerAddress& server) {
  server = {};
  TypedReader reader;
  uint32_t address = 0;
  uint16_t port = 0;
  CorvanelForEachField(message, [&](const CorvanelFieldView& field) {
    if (field.tag == 'a') reader.Read(field, CorvanelGetLong, address);
    if (field.tag == 'p') reader.Read(field, CorvanelGetWord, port);
    return kSuccess;
  });
  // Zero doubles as "absent", so a reply lacking either field fails here. Swapping bytes keeps
  // zero zero, so testing before the swap is enough.
  if (reader.mismatch || address == 0 || port == 0) return kInvalidArgument;
  server.address = __builtin_bswap32(address);
  server.port = __builtin_bswap16(port);
  return kSuccess;
}

uint64_t CorvanelFileTimeOf(uint64_t unixSeconds) {
  // 11644473600 is the number of seconds from 1601 to 1970, and a second has 10000000 units of 100
  // ns. Unix time 0 gives 116444736000000000; inputs up to 1833029933770 fit in 64 bits.
  return (unixSeconds + 11644473600ull) * 10000000ull;
}

}  // namespace qv
