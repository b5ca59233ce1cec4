/*
 * Reads, writes and removes the desktop entries that start programs at login. Each operation first
 * gets its path from AutostartEntryPath, which is also where bad names are refused. A command line
 * goes through two layers of escaping: ExecWord quotes each word for the Exec rules, then
 * StringValue escapes the joined line for the file format. Reading returns the raw value without
 * undoing either layer, so it can be compared with what DesktopEntryExec produces.
 */
#include "platform/AutostartEntry.h"

#include <cerrno>
#include <fstream>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"

namespace qv {
namespace {

constexpr char kGroupLine[] = "[Desktop Entry]";
constexpr char kExecKey[] = "Exec=";

bool IsReserved(char c) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  return kReserved.find(c) != std::string_view::npos;
}

// A value of the file's string type: these characters are written as escapes.
std::string StringValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

// One word of the command line before the file's string escapes.
std::string ExecWord(std::string_view word, bool quote) {
  std::string text;
  // An empty word would vanish between two spaces, so it is written as a pair of quotes.
  quote = quote || word.empty();
  for (const char c : word) quote = quote || IsReserved(c);
  if (quote) text += '"';
  for (const char c : word) {
    // The word a$b becomes "a\$b" here, quotes included, and StringValue then doubles the
    // backslash, so the file holds "a\\$b".
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) text += '\\';
    // "%" starts a field code.
    if (c == '%') text += '%';
    text += c;
  }
  if (quote) text += '"';
  return text;
}

}  // namespace

std::string DesktopEntryExec(const std::vector<std::string>& words) {
  std::string line;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) line += ' ';
    line += ExecWord(words[i], i == 0);
  }
  return StringValue(line);
}

HRESULT AutostartEntryPath(std::string_view name, std::string& path) {
  if (name.empty() || name.find('/') != std::string_view::npos)
    return HResultFromWin32(kWin32InvalidParameter);
  std::string config;
  const HRESULT hr = ConfigHomeFolder(config);
  if (hr != S_OK) return hr;
  path = JoinPath(JoinPath(config, "autostart"), std::string(name) + ".desktop");
  return S_OK;
}

HRESULT MakeAutostartFolder() {
  std::string path;
  // The name "x" only completes the path; MakeParentFolder is there for the folder part, and no
  // entry is written.
  const HRESULT hr = AutostartEntryPath("x", path);
  return hr != S_OK ? hr : MakeParentFolder(kPathSeparator, path);
}

HRESULT ReadAutostartExec(std::string_view name, std::string& exec) {
  std::string path;
  const HRESULT hr = AutostartEntryPath(name, path);
  if (hr != S_OK) return hr;
  // A file that cannot be opened yields no lines, so it ends in the same "file not found" as an
  // entry without the key.
  std::ifstream file(path);
  bool inGroup = false;
  for (std::string line; std::getline(file, line);) {
    // Every line starting with "[" opens a new group, so an Exec= line in another group, such as
    // one for a desktop action, is passed over.
    if (line.starts_with('[')) inGroup = line == kGroupLine;
    if (inGroup && line.starts_with(kExecKey)) {
      // sizeof counts the terminating null, hence the minus one: the value starts after the five
      // characters of "Exec=".
      exec = line.substr(sizeof kExecKey - 1);
      return S_OK;
    }
  }
  return HResultFromErrno(ENOENT);
}

HRESULT WriteAutostartEntry(std::string_view name, std::string_view title, std::string_view exec) {
  std::string path;
  const HRESULT hr = AutostartEntryPath(name, path);
  if (hr != S_OK) return hr;
  // The title is escaped here, but `exec` goes in as given and must already carry its escapes, as
  // the result of DesktopEntryExec does.
  const std::string text = Concatenated(kGroupLine, "\nType=Application\nName=", StringValue(title),
                                        "\n", kExecKey, exec, "\nX-GNOME-Autostart-enabled=true\n");
  return WriteWholeFile(path, text, 0644);
}

HRESULT RemoveAutostartEntry(std::string_view name) {
  std::string path;
  const HRESULT hr = AutostartEntryPath(name, path);
  if (hr != S_OK) return hr;
  return RemoveFile(path);
}

}  // namespace qv
