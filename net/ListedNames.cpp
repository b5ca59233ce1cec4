#include "net/ListedNames.h"

#include <string>

#include "messages/TraceMessages.h"
#include "platform/Text.h"

namespace qv {

std::string WhyNameIsNotListed(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return "it is no name";
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return "it holds \"/\" or a zero character";
  if (!IsValidUtf8(name)) return "it is no UTF-8 text";
  if (Utf16Length(name) > kListedNameLimit) return "it is longer than 258 characters";
  return {};
}

namespace {

// How much of a name a warning shows: a server may list names of any length.
constexpr size_t kShownNameBytes = 80;

}  // namespace

void WarnNameNotListed(std::string_view folder, std::string_view name, std::string_view why) {
  // The name is shown with its bytes escaped, it may be no text at all, and
  // shortened, at a character's start, with its length.
  std::string_view head = name;
  if (name.size() > kShownNameBytes) {
    size_t cut = kShownNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    head = name.substr(0, cut);
  }
  std::string shown;
  for (const char c : head) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  if (!IsValidUtf8(shown)) shown = "(not UTF-8)";
  if (head.size() < name.size())
    shown += "\xE2\x80\xA6 (" + std::to_string(name.size()) + " bytes)";
  CreateSystemTextMessage("The entry \"" + shown + "\" of \"" + std::string(folder) +
                          "\" is left out: " + std::string(why));
}

}  // namespace qv
