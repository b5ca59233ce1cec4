// Stand-in for the XML settings format until its writer and reader take these
// entry points over: one line per element, enough for option trees.
//   f <key> <class key>   an object, up to its "e" line
//   m <key> <text>        a member with a text form ('%', CR and LF escaped as %XX)
//   i <key> <number>      an integer child
//   k <key> <key text>    a key child
// Keys are key texts; "-" stands for no key (list items).
#include <string_view>
#include <vector>

#include "framework/ErrorReporting.h"
#include "framework/FuncPtr.h"
#include "framework/GeneralError.h"
#include "framework/Serialization.h"
#include "framework/KeyConversions.h"
#include "platform/Format.h"
#include "settings/FileReaderWriter.h"
#include "settings/SettingsFile.h"

namespace {

constexpr std::string_view kHeader = "quelvar provisional settings 1";

std::string KeyText(const DaValue& key) { return key.IsKey() ? key.GetKey().ToString() : "-"; }

DaValue KeyOfText(std::string_view text) { return text == "-" ? DaValue() : DaValue(StrKeyToID(text)); }

std::string Escape(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '%' || c == '\n' || c == '\r') escaped += qv::Format("%%%02X", static_cast<unsigned char>(c));
    else escaped += c;
  }
  return escaped;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (low < 0) {
      plain += text[i];
      continue;
    }
    plain += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return plain;
}

class LineWriter : public CObjectVisitor {
 public:
  int Visit(const DaValue& value, const DaValue& key, CFunc* owner) override {
    std::string text;
    if (owner && key.IsKey() && owner->MemberToText(key.GetKey(), text)) {
      Line('m', key, Escape(text));
      return 1;
    }
    if (value.IsStrong()) return WriteObject(value.GetPtr(), key);
    if (value.IsInteger()) Line('i', key, qv::Int64ToString(value.GetInt()));
    else if (value.IsKey()) Line('k', key, value.GetKey().ToString());
    return 1;
  }
  // Character data has no line form here.
  int SetText(const std::string&) override { return 0; }

  int WriteObject(CFunc* object, const DaValue& key) {
    Line('f', key, object->GetClassKey().ToString());
    if (!object->Serialize(*this)) return 0;
    m_Text += "e\n";
    return 1;
  }
  const std::string& Text() const { return m_Text; }

 private:
  void Line(char kind, const DaValue& key, const std::string& rest) {
    m_Text += kind;
    m_Text += ' ' + KeyText(key) + ' ' + rest + '\n';
  }

  std::string m_Text;
};

class LineReadingContext : public CReadingContext {};

struct OpenObject {
  CSPtr object;
  DaValue key;
};

// Splits "<kind> <key> <rest>"; false when the line has no key.
bool SplitLine(std::string_view line, std::string_view& key, std::string_view& rest) {
  if (line.size() < 3 || line[1] != ' ') return false;
  const std::string_view tail = line.substr(2);
  const size_t space = tail.find(' ');
  key = tail.substr(0, space);
  rest = space == std::string_view::npos ? std::string_view() : tail.substr(space + 1);
  return !key.empty();
}

// One line into the objects being read; false when it does not fit the form.
bool ReadLine(std::string_view line, std::vector<OpenObject>& open, CSPtr& result, LineReadingContext& context) {
  if (line == "e") {
    if (open.empty()) return false;
    OpenObject done = std::move(open.back());
    open.pop_back();
    if (!open.empty() && !open.back().object->DeserializeChildren(context, DaValue(done.object), done.key))
      return false;
    done.object->Deserialize(context);
    if (open.empty()) result = done.object;
    return true;
  }
  std::string_view key, rest;
  if (!SplitLine(line, key, rest) || (open.empty() && line[0] != 'f') || result) return false;
  switch (line[0]) {
    case 'f': {
      CSPtr object = CreateObjectByClassKey(StrKeyToID(rest));
      if (!object) return false;
      open.push_back({object, KeyOfText(key)});
      return true;
    }
    case 'm':
      // A member this version does not know is passed over.
      open.back().object->ReadSmartMemberFromString(StrKeyToID(key), Unescape(rest));
      return true;
    case 'i': return open.back().object->DeserializeChildren(context, qv::ReadInt64(rest), KeyOfText(key)) != 0;
    case 'k':
      return open.back().object->DeserializeChildren(context, StrKeyToID(rest), KeyOfText(key)) != 0;
    default: return false;
  }
}

}  // namespace

namespace qv {

bool SaveObjectToXmlFile(CFunc* object, const std::string& path) {
  LineWriter writer;
  if (!object || !writer.WriteObject(object, DaValue())) {
    QV_GENERAL_ERROR("SaveObjectToXmlFile");
    return false;
  }
  const std::string text = std::string(kHeader) + '\n' + writer.Text();
  CTTPtr<CFileReaderWriter> file(CreateObjectByClassKey(CFileReaderWriter::ClassKey()));
  return file->SaveBufToFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

CSPtr LoadObjectFromXmlFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  CTTPtr<CFileReaderWriter> file(CreateObjectByClassKey(CFileReaderWriter::ClassKey()));
  if (!file->LoadBufFromFile(path, bytes)) return CSPtr();
  const std::string text(bytes.begin(), bytes.end());
  std::string_view rest(text);
  std::vector<OpenObject> open;
  CSPtr result;
  LineReadingContext context;
  bool fits = rest.substr(0, kHeader.size() + 1) == std::string(kHeader) + '\n';
  if (fits) rest.remove_prefix(kHeader.size() + 1);
  while (fits && !rest.empty() && !HasPendingError()) {
    const size_t end = rest.find('\n');
    fits = end != std::string_view::npos && ReadLine(rest.substr(0, end), open, result, context);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  if (fits && open.empty() && result && !HasPendingError()) return result;
  QV_GENERAL_ERROR("LoadObjectFromXmlFile");
  return CSPtr();
}

}  // namespace qv
