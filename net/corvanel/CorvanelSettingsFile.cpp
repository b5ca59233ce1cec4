/*
 * Reads the file in pieces, cuts the text at line ends and gives each line to ApplyLine, which
 * sets the option through CorvanelSetOptionString. An unfinished line is carried into the next
 * piece. Lines with an unknown name or no value are passed over.
 */
#include "net/corvanel/CorvanelSettingsFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/ErrorCodes.h"

namespace qv {

using namespace corvanel;

namespace {

// Lines are read in pieces of this size; a longer line ends the reading.
constexpr size_t kPiece = 255;

void ApplyLine(CorvanelSession* session, std::string_view line) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line[start] == '#') return;
  line.remove_prefix(start);
  const size_t nameEnd = line.find_first_of(" \t");
  if (nameEnd == std::string_view::npos) return;
  const std::string name(line.substr(0, nameEnd));
  std::string_view value = line.substr(nameEnd);
  const size_t valueStart = value.find_first_not_of(" \t");
  if (valueStart == std::string_view::npos) return;
  value.remove_prefix(valueStart);
  // A tab ends the value, while inner spaces stay: "/etc/my ca.pem", a space, a tab and a note
  // give "/etc/my ca.pem".
  value = value.substr(0, value.find('\t'));
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.empty()) return;
  CorvanelSetOptionString(session, name, std::string(value).c_str());
}

}  // namespace

CorvanelStatus CorvanelReadSettingsFile(CorvanelSession* session, const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return StatusOfWin32Error(Win32ErrorFromErrno(errno));
  std::string carried;
  char piece[kPiece];
  for (size_t read = 0; (read = std::fread(piece, 1, sizeof piece, file.get())) > 0;) {
    carried.append(piece, read);
    size_t lineStart = 0;
    // CR LF yields an extra empty line, which ApplyLine skips.
    for (size_t end = 0; (end = carried.find_first_of("\r\n", lineStart)) != std::string::npos;
         lineStart = end + 1)
      ApplyLine(session, std::string_view(carried).substr(lineStart, end - lineStart));
    carried.erase(0, lineStart);
    // Only the unfinished line is left here. Options from earlier lines stay set.
    if (carried.size() >= kPiece) return kProtocolError;
  }
  // The last line may lack a line end.
  ApplyLine(session, carried);
  return kSettingsRead;
}

}  // namespace qv
