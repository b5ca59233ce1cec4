// The messages the client sends, built into a caller buffer. Each answers
// the total length, 0 when the buffer is too small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/corvanel/CorvanelWire.h"

namespace qv {

// `tls`: 1 never, 2 required, 3 otherwise; `method`: 1 none, 2 user name and
// password, 3 public key.
size_t CorvanelBuildHello(uint8_t* buffer, size_t capacity, uint16_t sequence, uint8_t tls,
                          uint8_t method);
// The answer to challenge `item` ('l' or 'p') with the value, sent without NUL.
size_t CorvanelBuildChallengeAnswer(uint8_t* buffer, size_t capacity, uint16_t sequence,
                                    uint8_t item, std::string_view value);
// A refused challenge: the status and, when given, a text.
size_t CorvanelBuildChallengeRefusal(uint8_t* buffer, size_t capacity, uint16_t sequence,
                                     CorvanelStatus status, std::string_view text);
size_t CorvanelBuildDispatcherLookup(uint8_t* buffer, size_t capacity, std::string_view account,
                                     std::string_view password);
// A listing; with a marker, its continuation after that name.
size_t CorvanelBuildList(uint8_t* buffer, size_t capacity, uint16_t sequence, std::string_view path,
                         const std::string_view* marker);
// The requests of one path: item information, create folder, delete folder or
// file, and the closing put that stores the uploaded bytes at the path.
size_t CorvanelBuildPathRequest(uint8_t* buffer, size_t capacity, uint16_t kind, uint16_t sequence,
                                std::string_view path);
size_t CorvanelBuildGetPiece(uint8_t* buffer, size_t capacity, uint16_t sequence,
                             std::string_view path, uint64_t offset);
size_t CorvanelBuildMove(uint8_t* buffer, size_t capacity, uint16_t sequence, std::string_view from,
                         std::string_view to);

// A put piece carries at most this many bytes in a buffer of `capacity`.
inline constexpr size_t kCorvanelPutOverhead = 26;
// Where the piece's bytes go in the buffer before CorvanelFinishPutPiece.
inline constexpr size_t kCorvanelPutDataOffset = kCorvanelPutOverhead;
// Wraps `count` bytes already at kCorvanelPutDataOffset into a data piece
// for `offset`, without copying them.
size_t CorvanelFinishPutPiece(uint8_t* buffer, size_t capacity, uint16_t sequence, uint64_t offset,
                              size_t count);

}  // namespace qv
