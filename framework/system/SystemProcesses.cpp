#include "framework/system/SystemProcesses.h"

#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Takes the next token off the front of text; false for an unclosed quote.
bool TakeToken(std::string_view& text, std::string& token) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '"') {
    const size_t closing = text.find('"', 1);
    if (closing == std::string_view::npos) return false;
    token.assign(text.substr(1, closing - 1));
    text.remove_prefix(closing + 1);
    return true;
  }
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  token.assign(text.substr(0, end));
  text.remove_prefix(end);
  return true;
}

bool SplitArguments(std::string_view rest, std::vector<std::string>& arguments) {
  for (rest = Trimmed(rest); !rest.empty(); rest = Trimmed(rest)) {
    std::string argument;
    if (!TakeToken(rest, argument)) return false;
    arguments.push_back(std::move(argument));
  }
  return true;
}

// The extension of the program's file name, its first three characters
// compared in lower case.
bool IsExeProgram(std::string_view program) {
  const std::string name = qv::SplitPath(program).name;
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && qv::AsciiLower(name.substr(dot + 1, 3)) == "exe";
}

}  // namespace

qv::Win32Code RunCommandLine(std::string_view command, qv::ProcessId& process) {
  command = Trimmed(command);
  std::string_view rest = command;
  std::vector<std::string> arguments(1);
  if (!TakeToken(rest, arguments[0])) return kCommandQuoteNotClosed;
  // Anything else is the shell's to read, quotes included.
  if (!IsExeProgram(arguments[0])) return qv::StartUserShellCommand(command, process);
  if (!SplitArguments(rest, arguments)) return kCommandQuoteNotClosed;
  return qv::StartProcess(arguments, process);
}
