/*
 * Applies a registry script in two passes. DecodeScript turns the bytes into UTF-8, SplitLines
 * cuts them into views, and ScriptParser builds a list of sections with their value steps. Only
 * when the whole script has parsed does ApplySection change the registry, section by section in
 * script order, so a syntax error changes nothing. Failures carry the number of the line they come
 * from, which is why sections and steps remember theirs.
 */
#include "platform/RegScript.h"

#include <algorithm>
#include <vector>

#include "platform/Format.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace qv {
namespace {

// Also passed to "%s" through data(), so it must remain a NUL-terminated literal.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// One value line. The type tells which of text, number and bytes holds the data; with remove set
// none of them counts. An empty name comes from "@" or from "\"\"".
struct ValueStep {
  int line = 0;
  std::string name;
  bool remove = false;
  RegType type = RegType::Sz;
  std::string text;
  uint32_t number = 0;
  std::vector<uint8_t> bytes;
};

// One key line with the value lines below it, in script order. A section with remove set has no
// values, as the parser refuses them there.
struct Section {
  int line = 0;
  RegHive hive = RegHive::CurrentUser;
  std::string path;
  bool remove = false;
  std::vector<ValueStep> values;
};

struct Root {
  std::string_view name;
  RegHive hive;
};
constexpr Root kRoots[] = {{"HKEY_CURRENT_USER", RegHive::CurrentUser},
                           {"HKEY_LOCAL_MACHINE", RegHive::LocalMachine},
                           {"HKEY_CLASSES_ROOT", RegHive::ClassesRoot}};

struct ParseFailure {
  int line;
  std::string message;
};

RegScriptResult Failure(uint32_t code, int line, std::string message) {
  return {code, line, std::move(message)};
}

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The script as UTF-8 text; false for a byte form that is not accepted.
bool DecodeScript(std::string_view bytes, std::string& text, std::string& message) {
  if (bytes.starts_with("\xFF\xFE")) {
    bytes.remove_prefix(2);
    // UTF-16 units take two bytes each, so an odd count means a damaged text.
    if (bytes.size() % 2 != 0) {
      message = "the UTF-16 text has an odd number of bytes";
      return false;
    }
    const std::u16string wide = Utf16FromLittleEndian(bytes);
    text = Utf16ToUtf8(wide);
    // Converting back must give the same units; a difference is taken for a surrogate that the
    // conversion could not keep.
    if (Utf8ToUtf16(text) != wide) {
      message = "the UTF-16 text holds an unpaired surrogate";
      return false;
    }
    return true;
  }
  if (bytes.starts_with("\xFE\xFF")) {
    message = "big-endian UTF-16 is not accepted";
    return false;
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  text = bytes;
  return true;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // The last line may lack its line feed; then end + 1 lies past the text and is capped. A final
    // line feed adds no empty line.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 1 to `maxDigits` hexadecimal digits and nothing else.
bool ParseHexNumber(std::string_view digits, size_t maxDigits, uint32_t& value) {
  if (digits.empty() || digits.size() > maxDigits ||
      !std::all_of(digits.begin(), digits.end(), IsHexDigit))
    return false;
  // Each digit shifts the value by four bits: "1F" gives 1, then 16 + 15 = 31. Setting bit 0x20
  // turns "F" into "f". The callers pass at most 8 digits, which fit 32 bits.
  value = 0;
  for (const char c : digits)
    value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  return true;
}

// "hh,hh,...", a trailing comma allowed.
bool ParseHexBytes(std::string_view list, std::vector<uint8_t>& bytes) {
  list = Trim(list);
  // Drops one comma only: "01,02," gives two bytes, while "01,," leaves an empty item that fails
  // below.
  if (list.ends_with(',')) list.remove_suffix(1);
  // No bytes at all is valid and gives an empty binary value.
  if (list.empty()) return true;
  for (;;) {
    const size_t comma = list.find(',');
    uint32_t byte = 0;
    if (!ParseHexNumber(Trim(list.substr(0, comma)), 2, byte)) return false;
    bytes.push_back(static_cast<uint8_t>(byte));
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// A quoted text starting at text[pos]; `pos` ends past the closing quote.
bool ReadQuoted(std::string_view text, size_t& pos, std::string& out, std::string& message) {
  out.clear();
  // The first step skips the opening quote, which the caller has already seen.
  for (++pos; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      // Moves on to the escaped character, which is then added like any other. A backslash as the
      // last character fails here too.
      if (++pos == text.size() || (text[pos] != '\\' && text[pos] != '"')) {
        message = "only \\\\ and \\\" escapes are accepted";
        return false;
      }
    }
    out += text[pos];
  }
  message = "unterminated quoted text";
  return false;
}

bool CaseInsensitiveEqual(std::string_view a, std::string_view b) {
  return AsciiLower(a) == AsciiLower(b);
}

bool ParseSectionLine(std::string_view line, Section& section, std::string& message) {
  if (!line.ends_with(']')) {
    message = "a key line must end with \"]\"";
    return false;
  }
  // At least two characters long, as the line starts with "[" and ends with "]".
  std::string_view inner = line.substr(1, line.size() - 2);
  section.remove = inner.starts_with('-');
  if (section.remove) inner.remove_prefix(1);
  // Without a backslash the whole text is the root and the path stays empty, which names the root
  // key itself.
  const size_t slash = inner.find('\\');
  const std::string_view root = inner.substr(0, slash);
  const std::string_view path =
      slash == std::string_view::npos ? std::string_view() : inner.substr(slash + 1);
  const auto found = std::find_if(std::begin(kRoots), std::end(kRoots), [&](const Root& entry) {
    return CaseInsensitiveEqual(entry.name, root);
  });
  if (found == std::end(kRoots)) {
    message = Format("unsupported root key \"%.*s\"", int(root.size()), root.data());
    return false;
  }
  if (!IsValidRegKeyPath(path)) {
    message = Format("invalid key path \"%.*s\"", int(path.size()), path.data());
    return false;
  }
  // ApplySection relies on this: it deletes a subtree by path from the opened root, and an empty
  // path would name the root itself.
  if (section.remove && path.empty()) {
    message = "a root key cannot be deleted";
    return false;
  }
  section.hive = found->hive;
  section.path = path;
  return true;
}

// `data` is everything after "=", continuation lines already joined.
bool ParseValueData(std::string_view data, ValueStep& step, std::string& message) {
  // Only a bare "-" deletes the value; "\"-\"" in quotes is a text.
  if (data == "-") {
    step.remove = true;
    return true;
  }
  if (data.starts_with('"')) {
    size_t pos = 0;
    if (!ReadQuoted(data, pos, step.text, message)) return false;
    if (!Trim(data.substr(pos)).empty()) {
      message = "text after the closing quote";
      return false;
    }
    if (!IsValidUtf8(step.text)) {
      message = "the text is not valid UTF-8";
      return false;
    }
    step.type = RegType::Sz;
    return true;
  }
  // substr shortens itself to the data it finds, so data under six characters just fails to match.
  if (CaseInsensitiveEqual(data.substr(0, 6), "dword:")) {
    step.type = RegType::Dword;
    if (ParseHexNumber(data.substr(6), 8, step.number)) return true;
    message = "a dword needs 1 to 8 hexadecimal digits";
    return false;
  }
  if (CaseInsensitiveEqual(data.substr(0, 4), "hex:")) {
    step.type = RegType::Binary;
    if (ParseHexBytes(data.substr(4), step.bytes)) return true;
    message = "binary data must be hexadecimal bytes separated by commas";
    return false;
  }
  message = "unsupported value data";
  return false;
}

// Walks the lines with one cursor, next_, which ParseValueLine also moves when a value continues.
// The lines are views, so the decoded text must outlive the parser; the sections it fills own
// their strings.
class ScriptParser {
 public:
  explicit ScriptParser(std::vector<std::string_view> lines) : lines_(std::move(lines)) {}

  bool Parse(std::vector<Section>& sections, ParseFailure& failure) {
    if (lines_.empty() || Trim(lines_[0]) != kHeader)
      return Fail(failure, 1, Format("the first line must be \"%s\"", kHeader.data()));
    for (next_ = 1; next_ < lines_.size();) {
      // Taken before the cursor moves, so a value spread over several lines reports its first one.
      const int lineNumber = static_cast<int>(next_) + 1;
      const std::string_view line = Trim(lines_[next_++]);
      std::string message;
      if (line.empty() || line.starts_with(';')) continue;
      if (!IsValidUtf8(line)) return Fail(failure, lineNumber, "the line is not valid UTF-8");
      if (line.starts_with('[')) {
        Section section;
        section.line = lineNumber;
        if (!ParseSectionLine(line, section, message)) return Fail(failure, lineNumber, message);
        sections.push_back(std::move(section));
        continue;
      }
      if (!line.starts_with('"') && !line.starts_with('@'))
        return Fail(failure, lineNumber, "unexpected text");
      // A value belongs to the latest key line, and a deleted key can take none.
      if (sections.empty() || sections.back().remove)
        return Fail(failure, lineNumber, "a value outside a key section");
      ValueStep step;
      step.line = lineNumber;
      if (!ParseValueLine(line, step, message)) return Fail(failure, lineNumber, message);
      sections.back().values.push_back(std::move(step));
    }
    return true;
  }

 private:
  static bool Fail(ParseFailure& failure, int line, std::string message) {
    failure = {line, std::move(message)};
    return false;
  }

  bool ParseValueLine(std::string_view line, ValueStep& step, std::string& message) {
    // "@" stands for the key's unnamed value: its one character is skipped and the name stays
    // empty.
    size_t pos = 1;
    if (line.starts_with('"')) {
      pos = 0;
      if (!ReadQuoted(line, pos, step.name, message)) return false;
      if (!IsValidRegValueName(step.name)) {
        message = "invalid value name";
        return false;
      }
    }
    const std::string_view rest = Trim(line.substr(pos));
    if (!rest.starts_with('=')) {
      message = "\"=\" expected after the value name";
      return false;
    }
    // A copy rather than a view, because continuation lines are joined to it.
    std::string data(Trim(rest.substr(1)));
    if (CaseInsensitiveEqual(std::string_view(data).substr(0, 4), "hex:")) {
      // A trailing backslash continues hex data: "hex:01,\\" followed by "02" becomes "hex:01,02".
      // Quoted texts and dwords are never continued. The lines used up here are not seen again by
      // Parse.
      while (data.ends_with('\\')) {
        if (next_ == lines_.size()) {
          message = "the continued line has no next line";
          return false;
        }
        data.pop_back();
        data += Trim(lines_[next_++]);
      }
    }
    return ParseValueData(data, step, message);
  }

  std::vector<std::string_view> lines_;
  size_t next_ = 0;
};

std::string KeyText(const Section& section) {
  // Always found: the hive of a parsed section was itself taken from this table.
  const auto root = std::find_if(std::begin(kRoots), std::end(kRoots),
                                 [&](const Root& entry) { return entry.hive == section.hive; });
  const std::string name(root->name);
  return section.path.empty() ? name : name + "\\" + section.path;
}

uint32_t SetValue(RegKey& key, const ValueStep& step) {
  if (step.type == RegType::Sz) return key.SetString(step.name, step.text);
  if (step.type == RegType::Dword) return key.SetDword(step.name, step.number);
  return key.SetBinary(step.name, step.bytes);
}

RegScriptResult ApplySection(const Section& section) {
  if (section.remove) {
    RegKey root;
    uint32_t code = root.Open(section.hive, "", RegOpenMode::WriteExisting);
    if (code == kRegOk) code = root.DeleteSubKeyTree(section.path);
    // A key that is already missing counts as deleted, so the script can be applied again.
    if (code == kRegOk || code == kRegNotFound) return {};
    return Failure(code, section.line, "cannot delete the key " + KeyText(section));
  }
  const bool setsValues = std::any_of(section.values.begin(), section.values.end(),
                                      [](const ValueStep& step) { return !step.remove; });
  // A section that only deletes values opens its key as WriteExisting, so that a missing key can
  // be told apart and skipped. One that sets a value, or has no value lines, opens it as
  // ReadWrite.
  const RegOpenMode mode =
      setsValues || section.values.empty() ? RegOpenMode::ReadWrite : RegOpenMode::WriteExisting;
  RegKey key;
  const uint32_t opened = key.Open(section.hive, section.path, mode);
  // There are only deletions to do, and a missing key has nothing to delete.
  if (opened == kRegNotFound && mode == RegOpenMode::WriteExisting) return {};
  if (opened != kRegOk)
    return Failure(opened, section.line, "cannot open the key " + KeyText(section));
  // In script order, so of two lines for the same name the later one decides.
  for (const ValueStep& step : section.values) {
    const uint32_t code = step.remove ? key.DeleteValue(step.name) : SetValue(key, step);
    if (code == kRegOk || (step.remove && code == kRegNotFound)) continue;
    return Failure(code, step.line,
                   Format("cannot %s the value \"%s\" of %s", step.remove ? "delete" : "write",
                          step.name.c_str(), KeyText(section).c_str()));
  }
  return {};
}

}  // namespace

RegScriptResult ApplyRegScript(std::string_view bytes) {
  std::string text;
  std::string message;
  if (!DecodeScript(bytes, text, message)) return Failure(kRegInvalidData, 0, message);
  std::vector<Section> sections;
  ParseFailure failure{};
  if (!ScriptParser(SplitLines(text)).Parse(sections, failure))
    return Failure(kRegInvalidData, failure.line, failure.message);
  for (const Section& section : sections) {
    RegScriptResult result = ApplySection(section);
    // The first failure ends the run; sections applied before it stay applied.
    if (!result.ok()) return result;
  }
  return {};
}

}  // namespace qv
