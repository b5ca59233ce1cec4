/*
 * Brings the accepted inputs to one form, a list of byte spans, and parses that into a value. The
 * Deserialize overloads clear the result and lead to ReadPacked, which picks the route by the
 * header: plain text goes straight to Parse, scrambled text is reversed on the way, and ZPX is
 * unpacked whole first. Parse joins the XML parser to a reading context made for one document, and
 * hands the value over only when the whole document was read.
 */
#include "settings/documents/XMLReader.h"

#include <algorithm>
#include <string_view>

#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/TypeBytebuf.h"
#include "platform/ComPtr.h"
#include "platform/Format.h"
#include "platform/XmlReader.h"
#include "settings/documents/XMLReadingContext.h"

QV_REGISTER_CLASS(CXMLReader)

namespace {

constexpr size_t kUnscramblePiece = 64 * 1024;

std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

bool CXMLReader::Deserialize(const DaValue& input, DaValue& value) {
  value.SetNull();
  if (input.IsCom()) {
    const auto blocks = qv::QueryAs<qv::ISyncBuffer>(input.GetCom());
    if (blocks) return Deserialize(blocks.Get(), value);
  }
  auto* buffer = dynamic_cast<CTypeBytebuf*>(input.GetPtr());
  if (!buffer) {
    QV_GENERAL_ERROR("CXMLReader::Deserialize");
    return false;
  }
  const void* data = nullptr;
  uint64_t size = 0;
  buffer->GetHwBuf(data, size);
  return ReadPacked({std::span(static_cast<const uint8_t*>(data), static_cast<size_t>(size))},
                    false, value);
}

bool CXMLReader::Deserialize(qv::ISyncBuffer* buffer, DaValue& value) {
  value.SetNull();
  if (!buffer) {
    QV_GENERAL_ERROR("CXMLReader::Deserialize");
    return false;
  }
  return Deserialize(qv::SpansOf(buffer), value);
}

bool CXMLReader::Deserialize(const qv::ByteSpans& blocks, DaValue& value) {
  value.SetNull();
  // ReadPacked looks at blocks[0] at once, so an empty list has to end here.
  if (blocks.empty()) return !HasPendingError();
  return ReadPacked(blocks, true, value);
}

bool CXMLReader::ReadPacked(const qv::ByteSpans& blocks, bool zpxAllowed, DaValue& value) {
  if (HasPendingError()) return false;
  size_t offset = 0;
  switch (CXMLSerializerDefinition::ParsePackedHeader(blocks[0].data(), blocks[0].size(), offset)) {
    case qv::kPlainPacking:
      return Parse(blocks, 0, false, value);
    case qv::kScrambledXmlPacking:
      return Parse(blocks, offset, true, value);
    case qv::kZpxPacking: {
      if (!zpxAllowed) return false;
      qv::ByteSpans packed = blocks;
      // Only the first span moves past the header. The list of spans is a copy, so the caller's
      // stays as it was.
      packed[0] = packed[0].subspan(offset);
      std::vector<uint8_t> document;
      return CXMLSerializerDefinition::UnpackZpx(packed, document) &&
             Parse({document}, 0, false, value);
    }
    default:
      return false;
  }
}

// Feeds the blocks from `offset` on to the parser, reversing the running XOR
// piece by piece when they are scrambled; nothing is joined or changed.
bool CXMLReader::Parse(const qv::ByteSpans& blocks, size_t offset, bool scrambled, DaValue& value) {
  // The parser takes the context as its handler, and the context then gets the parser to ask for
  // line numbers, hence this order.
  CXMLReadingContext context(m_Source);
  qv::XmlReader reader(context);
  context.SetReader(reader);
  qv::RunningXor running;
  std::vector<uint8_t> piece;
  bool fed = true;
  for (size_t i = 0; fed && i < blocks.size(); ++i) {
    const std::span<const uint8_t> block = i == 0 ? blocks[0].subspan(offset) : blocks[i];
    if (!scrambled) {
      fed = reader.Feed(AsText(block));
      continue;
    }
    // A block of 150 KiB is copied and unscrambled in pieces of 64, 64 and 22 KiB, so the extra
    // memory stays at one piece. The XOR state is declared outside both loops because it runs on
    // from piece to piece and from block to block.
    for (size_t at = 0; fed && at < block.size(); at += kUnscramblePiece) {
      piece.assign(block.begin() + at,
                   block.begin() + std::min(block.size(), at + kUnscramblePiece));
      running.Unscramble(piece.data(), piece.size());
      fed = reader.Feed(AsText(piece));
    }
  }
  const bool parsed = fed && reader.Finish();
  if (const auto& error = reader.Error())
    qv::AddWrongFormatError(qv::Format("XML Parser Error: %s code=%d, line=%d",
                                       error->message.c_str(), error->code, error->line));
  if (!parsed) {
    // The general error is for a failure that has not been reported yet.
    if (!HasPendingError()) QV_GENERAL_ERROR("CXMLReader::Deserialize");
    context.DropPartialRead();
    return false;
  }
  value = context.Value();
  return true;
}
