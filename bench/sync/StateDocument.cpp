// Prints the document a folder's state file holds, unpacked, so that two runs
// over the same tree and times can be compared byte for byte: the packed file
// itself differs on every write (the archive's own time and salt).
//   quelvar_state_document <state file>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "settings/documents/SettingsFormat.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quelvar_state_document <state file>\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  size_t offset = 0;
  const int packing =
      CXMLSerializerDefinition::ParsePackedHeader(bytes.data(), bytes.size(), offset);
  std::vector<uint8_t> document;
  if (packing == qv::kZpxPacking) {
    const qv::ByteSpans packed{std::span<const uint8_t>(bytes).subspan(offset)};
    if (!CXMLSerializerDefinition::UnpackZpx(packed, document)) {
      std::fprintf(stderr, "quelvar_state_document: %s cannot be unpacked\n", argv[1]);
      return 1;
    }
  } else if (packing == qv::kScrambledXmlPacking) {
    document.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
    qv::RunningXor().Unscramble(document.data(), document.size());
  } else if (packing == qv::kPlainPacking) {
    document = bytes;
  } else {
    std::fprintf(stderr, "quelvar_state_document: %s is no state document\n", argv[1]);
    return 1;
  }
  return std::fwrite(document.data(), 1, document.size(), stdout) == document.size() ? 0 : 1;
}
