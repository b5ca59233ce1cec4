/*
 * Recognises and builds the headers of packed documents and converts the bytes behind them. A
 * reader calls ParsePackedHeader first and, for ZPX, passes the bytes from `dataOffset` on to
 * UnpackZpx; a writer puts MakePackedHeader's text before PackZpx's result. RunningXor carries the
 * last stored byte from call to call, so the pieces of one buffer must go through one object in
 * order. ScramblingSink does this for a document written piecemeal.
 */
#include "settings/documents/SettingsFormat.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/SevenZip.h"
#include "settings/documents/PackingSettings.h"

namespace qv {
namespace {

constexpr std::string_view kPackingName = "Quelvar packed";
constexpr size_t kScramblePiece = 64 * 1024;

std::vector<uint8_t> Joined(const ByteSpans& spans) {
  size_t size = 0;
  for (const auto& span : spans) size += span.size();
  std::vector<uint8_t> joined;
  joined.reserve(size);
  for (const auto& span : spans) joined.insert(joined.end(), span.begin(), span.end());
  return joined;
}

bool Reported(const ZipResult& result) {
  if (!result.Succeeded()) AddHResultErrorWithText(result.code, result.error);
  return result.Succeeded();
}

}  // namespace

ByteSpans SpansOf(ISyncBuffer* buffer) {
  ByteSpans spans;
  // The position turns null after the last block, which ends the loop; a null buffer never sets it
  // and gives no spans.
  SyncPosition position = nullptr;
  if (buffer) buffer->GetHeadPosition(&position);
  while (position) {
    void* bytes = nullptr;
    uint64_t size = 0;
    buffer->GetNext(&position, &bytes, &size);
    spans.emplace_back(static_cast<const uint8_t*>(bytes), static_cast<size_t>(size));
  }
  return spans;
}

void AddWrongFormatError(const std::string& text) {
  DaValueList attributes;
  attributes.AddPair(EATTR_CODE, E_WRONG_FILE_FORMAT);
  attributes.AddPair(EATTR_SEVERITY, 7000);
  AddErrorWithText(attributes, EATTR_PLACE_CTX_STR, text.c_str());
}

void AddHResultErrorWithText(int32_t hresult, const std::string& text) {
  DaValueList attributes;
  attributes.AddPair(EATTR_CODE, E_HRESULT);
  attributes.AddPair(EATTR_SEVERITY, 7000);
  attributes.AddPair(EATTR_HRESULT, hresult);
  AddErrorWithText(attributes, EATTR_PLACE_CTX_STR, text.c_str());
}

// A state document passes through here whole on every save and load: eight
// bytes at a time.
void RunningXor::Scramble(uint8_t* data, size_t size) {
  // Multiplying a byte by this constant copies it into all eight bytes of the word.
  constexpr uint64_t kEveryByte = 0x0101010101010101ull;
  size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    uint64_t word;
    std::memcpy(&word, data + at, 8);
    // Each byte becomes the XOR of the word's bytes up to it (little-endian:
    // byte 0 is the lowest), then of every byte before the word.
    word ^= word << 8;
    // Each shift doubles the reach. Bytes 1, 2, 4, 8 become 1, 3, 6, 12 after the shift by 8 and
    // 1, 3, 7, 15 after this one.
    word ^= word << 16;
    word ^= word << 32;
    word ^= previous_ * kEveryByte;
    std::memcpy(data + at, &word, 8);
    // The top byte now holds the XOR of everything so far, which the next word or call continues
    // from.
    previous_ = static_cast<uint8_t>(word >> 56);
  }
  for (; at < size; ++at) previous_ = data[at] ^= previous_;
}

void RunningXor::Unscramble(uint8_t* data, size_t size) {
  // An empty piece has no last byte to read and leaves the state as it was.
  if (size == 0) return;
  // Saved before the loops overwrite it, since the next piece needs the stored byte and not the
  // plain one.
  const uint8_t last = data[size - 1];
  // Each byte loses the stored byte before it: from the end back, so the byte
  // before a word is still the stored one when the word is read.
  size_t at = size;
  // A word needs one byte before it, hence 9. With size 10 this turn handles bytes 2 to 9, the
  // next loop byte 1, and byte 0 uses the state from the previous piece.
  for (; at >= 9; at -= 8) {
    uint64_t word, before;
    std::memcpy(&word, data + at - 8, 8);
    std::memcpy(&before, data + at - 9, 8);
    word ^= before;
    std::memcpy(data + at - 8, &word, 8);
  }
  for (; at > 1; --at) data[at - 1] ^= data[at - 2];
  data[0] ^= previous_;
  previous_ = last;
}

bool ScramblingSink::Write(const char* data, size_t size) {
  while (size > 0) {
    const size_t piece = std::min(size, kScramblePiece);
    // The input is const, so it is scrambled in a copy; working by pieces keeps that copy at 64
    // KiB at most. The state has already moved on when the target refuses a piece, so a failed
    // Write cannot simply be repeated.
    piece_.assign(data, data + piece);
    xor_.Scramble(piece_.data(), piece);
    if (!target_.Write(reinterpret_cast<const char*>(piece_.data()), piece)) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

}  // namespace qv

int CXMLSerializerDefinition::ParsePackedHeader(const uint8_t* bytes, size_t length,
                                                size_t& dataOffset) {
  if (length == 0) return qv::kUnreadable;
  const std::string_view text(reinterpret_cast<const char*>(bytes), length);
  // Text without the exact opening counts as plain, even if it is too short to hold one; only a
  // header that begins correctly can be reported as broken.
  if (text[0] != '[' || length < 1 + qv::kPackingName.size() ||
      text.substr(1, qv::kPackingName.size()) != qv::kPackingName)
    return qv::kPlainPacking;
  const size_t wordsStart = 1 + qv::kPackingName.size();
  const size_t close = text.find(']', wordsStart);
  if (close == std::string_view::npos) {
    qv::AddWrongFormatError("the packed header has no end");
    return qv::kUnreadable;
  }
  std::string_view words = text.substr(wordsStart, close - wordsStart);
  while (!words.empty() && (words.front() == ' ' || words.front() == '\t')) words.remove_prefix(1);
  // A blank must follow the type word: " XML host" yields "XML", while " XML" alone is refused.
  const size_t blank = words.find(' ');
  const std::string_view type = words.substr(0, blank);
  const int packing = blank == std::string_view::npos ? qv::kUnreadable
                      : type == "XML"                 ? qv::kScrambledXmlPacking
                      : type == "ZPX"                 ? qv::kZpxPacking
                                                      : qv::kUnreadable;
  if (packing == qv::kUnreadable) {
    qv::AddWrongFormatError("the packed header names no known packing");
    return packing;
  }
  dataOffset = close + 1;
  return packing;
}

std::string CXMLSerializerDefinition::MakePackedHeader(int packingType) {
  const char* word = packingType == qv::kScrambledXmlPacking ? "XML"
                     : packingType == qv::kZpxPacking        ? "ZPX"
                                                             : nullptr;
  if (!word) return {};
  // The host also supplies the blank after the type word, without which ParsePackedHeader would
  // refuse the header.
  return "[" + std::string(qv::kPackingName) + " " + word + " " + qv::kPackedHeaderHost + "]";
}

bool CXMLSerializerDefinition::PackZpx(const qv::ByteSpans& document,
                                       std::vector<uint8_t>& packed) {
  if (!qv::Reported(qv::ZipSyncBuffer(document, qv::ZpxPackingPassword(), packed)))
    return false;
  // A new RunningXor starts from zero, as it does in UnpackZpx; the header is not part of these
  // bytes.
  qv::RunningXor().Scramble(packed.data(), packed.size());
  return true;
}

bool CXMLSerializerDefinition::UnpackZpx(const qv::ByteSpans& packed,
                                         std::vector<uint8_t>& document) {
  // The spans are read-only views, so they are joined into one copy that can be unscrambled in
  // place. The archive is opened only after that, the reverse of PackZpx.
  std::vector<uint8_t> archive = qv::Joined(packed);
  qv::RunningXor().Unscramble(archive.data(), archive.size());
  return qv::Reported(qv::UnzipSyncBuffer(archive, qv::ZpxPackingPassword(), document));
}
