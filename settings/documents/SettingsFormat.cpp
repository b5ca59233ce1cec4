#include "settings/documents/SettingsFormat.h"

#include <algorithm>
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

void RunningXor::Scramble(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) previous_ = data[i] ^= previous_;
}

void RunningXor::Unscramble(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t stored = data[i];
    data[i] ^= previous_;
    previous_ = stored;
  }
}

bool ScramblingSink::Write(const char* data, size_t size) {
  while (size > 0) {
    const size_t piece = std::min(size, kScramblePiece);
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
  return "[" + std::string(qv::kPackingName) + " " + word + " " + qv::kPackedHeaderHost + "]";
}

bool CXMLSerializerDefinition::PackZpx(const qv::ByteSpans& document,
                                       std::vector<uint8_t>& packed) {
  if (!qv::Reported(qv::ZipSyncBuffer(document, qv::ZpxPackingPassword(), packed)))
    return false;
  qv::RunningXor().Scramble(packed.data(), packed.size());
  return true;
}

bool CXMLSerializerDefinition::UnpackZpx(const qv::ByteSpans& packed,
                                         std::vector<uint8_t>& document) {
  std::vector<uint8_t> archive = qv::Joined(packed);
  qv::RunningXor().Unscramble(archive.data(), archive.size());
  return qv::Reported(qv::UnzipSyncBuffer(archive, qv::ZpxPackingPassword(), document));
}
