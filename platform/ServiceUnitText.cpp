#include "platform/ServiceUnitText.h"

#include <algorithm>
#include <utility>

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

// The unit's head up to its command line, with the service's type.
bool UnitHead(const ServiceUnit& unit, const char* type, std::string& text) {
  std::string head, command;
  if (!UnitDescriptionLines(unit.description, head) ||
      !ServiceExecStartLine(unit.command, command))
    return false;
  text += head + "\n[Service]\nType=" + type + "\n" + command;
  return true;
}

}  // namespace

bool UnitDescriptionLines(const std::string& description, std::string& text) {
  if (!IsWritable(description)) return false;
  text = "[Unit]\nDescription=" + PlainValue(description) + "\n";
  return true;
}

bool ServiceExecStartLine(const std::vector<std::string>& command, std::string& line) {
  if (command.empty() || !command.front().starts_with('/')) return false;
  if (!std::all_of(command.begin(), command.end(), IsWritable)) return false;
  line = "ExecStart=";
  for (size_t i = 0; i < command.size(); ++i) {
    if (i) line += ' ';
    AppendQuotedWord(line, command[i], i > 0);
  }
  line += '\n';
  return true;
}

bool ServiceUnitText(const ServiceUnit& unit, std::string& text) {
  std::string made;
  if (!UnitHead(unit, "oneshot", made)) return false;
  text = std::move(made);
  return true;
}

bool SystemServiceUnitText(const SystemServiceUnit& service, std::string& text) {
  if (!IsWritable(service.comment) || !IsWritable(service.wantedBy)) return false;
  for (const auto& [key, value] : service.settings)
    if (!IsWritable(key) || !IsWritable(value)) return false;
  std::string made = service.comment.empty() ? std::string() : "# " + service.comment + "\n";
  if (!UnitHead(service.unit, "notify", made)) return false;
  for (const auto& [key, value] : service.settings) made += key + "=" + PlainValue(value) + "\n";
  if (!service.wantedBy.empty()) made += "\n[Install]\nWantedBy=" + service.wantedBy + "\n";
  text = std::move(made);
  return true;
}

}  // namespace qv
