#include "platform/ServiceUnitText.h"

#include <algorithm>

#include "platform/Text.h"

namespace qv {
namespace {

// Control characters would end the line or be refused by the unit reader.
bool IsWritable(const std::string& text) {
  const bool control = std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  return !control && IsValidUtf8(text);
}

// "%" starts a specifier anywhere on the line and is doubled to stand for
// itself; "$" starts a variable in the arguments only, the program's path is
// taken literally.
void AppendQuotedWord(std::string& out, const std::string& word, bool isArgument) {
  out += '"';
  for (const char c : word) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '%' || (c == '$' && isArgument)) out += c;
    out += c;
  }
  out += '"';
}

// A line ending in a backslash would go on in the next one; trailing blanks
// are dropped by the reader anyway.
std::string PlainValue(const std::string& text) {
  std::string value;
  for (const char c : text) {
    if (c == '%') value += c;
    value += c;
  }
  while (!value.empty() && (value.back() == '\\' || value.back() == ' ')) value.pop_back();
  return value;
}

}  // namespace

bool ServiceUnitText(const ServiceUnit& unit, std::string& text) {
  if (unit.command.empty() || !unit.command.front().starts_with('/')) return false;
  if (!IsWritable(unit.description) ||
      !std::all_of(unit.command.begin(), unit.command.end(), IsWritable))
    return false;
  text = "[Unit]\nDescription=" + PlainValue(unit.description) +
         "\n\n[Service]\nType=oneshot\nExecStart=";
  for (size_t i = 0; i < unit.command.size(); ++i) {
    if (i) text += ' ';
    AppendQuotedWord(text, unit.command[i], i > 0);
  }
  text += '\n';
  return true;
}

}  // namespace qv
