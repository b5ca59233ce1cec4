// The one XML vocabulary of stored object trees (settings, profile, metadata,
// exports, clipboard, store values) and its packed forms: plain (1), the
// document under a running XOR behind a header (2), and a one-entry ZIP
// archive of it under the running XOR behind a header (3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "attributes/SyncBuffer.h"
#include "framework/core/CID.h"
#include "framework/core/Keys.h"
#include "platform/OutputSink.h"

namespace qv {

inline constexpr char kFormatVersion[] = "5.5";
inline constexpr int kFormatMajorVersion = 5;
inline constexpr char kWriterVersion[] = "20-0-3";

// Elements nested deeper are refused by the reader and never written; reading,
// writing and freeing take no stack per level. Folder trees a document
// describes (paths of up to 4096 bytes) stay far below it.
inline constexpr size_t kMaxDocumentDepth = 5000;

namespace xml {
inline constexpr char kVersion[] = "ver";
inline constexpr char kAppVersion[] = "appver";
inline constexpr char kKey[] = "k";
inline constexpr char kIntegerKey[] = "x";
inline constexpr char kNumber[] = "a";
inline constexpr char kClass[] = "c";
inline constexpr char kValue[] = "v";

inline constexpr char kObject[] = "f";
inline constexpr char kMember[] = "m";
inline constexpr char kKeyValue[] = "i";
inline constexpr char kInteger[] = "u";
inline constexpr char kFileTime[] = "t";
inline constexpr char kNumberAttribute[] = "d";
inline constexpr char kStringAttribute[] = "s";
}  // namespace xml

enum PackingType : int {
  kUnreadable = 0,
  kPlainPacking = 1,
  kScrambledXmlPacking = 2,
  kZpxPacking = 3
};

// A view of a document's blocks held elsewhere.
using ByteSpans = std::vector<std::span<const uint8_t>>;
// The blocks of a block buffer, in order.
ByteSpans SpansOf(ISyncBuffer* buffer);

// Adds an E_WRONG_FILE_FORMAT error (severity 7000) with the text.
void AddWrongFormatError(const std::string& text);
// An E_HRESULT error of severity 7000 with the text.
void AddHResultErrorWithText(int32_t hresult, const std::string& text);

// The running XOR: every stored byte is the XOR of all plain bytes up to it.
// One object carries the state across the pieces of one buffer.
class RunningXor {
 public:
  void Scramble(uint8_t* data, size_t size);
  void Unscramble(uint8_t* data, size_t size);

 private:
  uint8_t previous_ = 0;
};

// Passes everything on under the running XOR.
class ScramblingSink final : public OutputSink {
 public:
  explicit ScramblingSink(OutputSink& target) : target_(target) {}
  bool Write(const char* data, size_t size) override;

 private:
  OutputSink& target_;
  RunningXor xor_;
  std::vector<uint8_t> piece_;
};

}  // namespace qv

// The packing operations the settings writer and reader share.
struct CXMLSerializerDefinition {
  // 0 unreadable (no bytes, or a broken header: E_WRONG_FILE_FORMAT), 1 plain,
  // 2 scrambled XML, 3 ZPX; `dataOffset` is set for 2 and 3 to the byte after "]".
  static int ParsePackedHeader(const uint8_t* bytes, size_t length, size_t& dataOffset);
  // The header of types 2 and 3; empty for any other type.
  static std::string MakePackedHeader(int packingType);

  // The bytes after the header of type 3: the document as the one entry of a
  // ZIP archive under the packing password, then the running XOR. False, with
  // the archive's failure reported, when it cannot be made or opened.
  static bool PackZpx(const qv::ByteSpans& document, std::vector<uint8_t>& packed);
  static bool UnpackZpx(const qv::ByteSpans& packed, std::vector<uint8_t>& document);
};
