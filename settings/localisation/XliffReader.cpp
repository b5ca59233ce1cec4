/*
 * Turns an XLIFF document into text templates stored by key. ReadXliffFile loads the bytes within
 * a size limit, parses them and hands the root to ReadXliffItems, which walks the units of the
 * body. Each unit goes through ReadUnit for its key and ReadTemplate for its parts, and ReadPart
 * judges the single nodes. The first faulty unit ends the reading, while a unit without a usable
 * text is passed over.
 */
#include "settings/localisation/XliffReader.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/Format.h"
#include "platform/XmlDom.h"

namespace qv {
namespace {

// Skipped means that the unit has no text to offer and reading goes on; Invalid ends the reading
// of the whole document.
enum class ItemReading { Read, Skipped, Invalid };

// Exactly one digit from 1 to 9, so "0", "10" and "01" are refused. ReadTemplate relies on this
// range when it indexes its bitset.
bool IsParameterId(const std::string& id) { return id.size() == 1 && id[0] >= '1' && id[0] <= '9'; }

// One child node of a text element as a template part; false for a node that
// a template cannot hold.
bool ReadPart(const XmlNode& node, CLocItemPart& part) {
  switch (node.kind) {
    case XmlNode::Kind::Text:
    case XmlNode::Kind::CData:
      part = {CLocItemPart::Kind::Text, node.value, 0};
      return true;
    case XmlNode::Kind::Element:
      break;
    default:
      return false;
  }
  // The only element allowed inside a text is "x". Without a ctype it must be a numbered
  // parameter; with one, it must be a global reference.
  if (node.name != "x") return false;
  const std::string* id = node.Attribute("id");
  if (!id) return false;
  const std::string* ctype = node.Attribute("ctype");
  if (!ctype) {
    if (!IsParameterId(*id)) return false;
    part = {CLocItemPart::Kind::Parameter, {}, (*id)[0] - '0'};
    return true;
  }
  if (*ctype != "x-global") return false;
  part = {CLocItemPart::Kind::GlobalReference, *id, 0};
  return true;
}

// The source text stands in only when there is no "target" element at all. A target that is
// present but empty makes the unit Skipped, even when both languages are the same.
ItemReading ReadTemplate(const XmlNode& unit, bool sameLanguages, CLocItem& item) {
  const XmlNode* element = unit.FirstChildElement("target");
  if (!element && sameLanguages) element = unit.FirstChildElement("source");
  if (!element || element->children.empty()) return ItemReading::Skipped;
  // Ten bits let the parameter numbers 1 to 9 index directly; bit 0 stays unused.
  std::bitset<10> used;
  for (const XmlNode& child : element->children) {
    CLocItemPart part;
    if (!ReadPart(child, part)) return ItemReading::Invalid;
    if (part.kind == CLocItemPart::Kind::Parameter) {
      // A parameter may occur once per template. This also keeps paramCount equal to the number of
      // different parameters, which the check after the loop needs.
      if (used[part.number]) return ItemReading::Invalid;
      used.set(part.number);
      ++item.paramCount;
    }
    item.parts.push_back(std::move(part));
  }
  // The numbers must run from 1 without a gap. With parameters 1 and 3, paramCount is 2 and number
  // 2 is missing, so the template is invalid; 2 followed by 1 is fine.
  for (int32_t number = 1; number <= item.paramCount; ++number)
    if (!used[number]) return ItemReading::Invalid;
  return ItemReading::Read;
}

bool ReadUnit(const XmlNode& unit, bool sameLanguages, CLocItems& items, std::string& errorText) {
  if (unit.name != "trans-unit") return true;
  const std::string* id = unit.Attribute("id");
  if (!id) {
    errorText = "trans-unit definition is not correct";
    return false;
  }
  if (id->empty()) {
    errorText = "Happen that trans-unit id is empty";
    return false;
  }
  const CID key(*id);
  // Only stored items count as duplicates. A skipped unit leaves no entry, so a later unit may use
  // the same id.
  if (items.contains(key)) {
    errorText = "Duplicate definition for localization item " + *id;
    return false;
  }
  CLocItem item;
  switch (ReadTemplate(unit, sameLanguages, item)) {
    case ItemReading::Read:
      items.emplace(key, std::move(item));
      return true;
    case ItemReading::Skipped:
      return true;
    case ItemReading::Invalid:
      break;
  }
  errorText = "Error of localization item initialization " + *id;
  return false;
}

// The whole file, unless it is larger than a language file may be; `why`
// tells why not.
bool ReadBoundedFile(const std::string& path, std::string& content, std::string& why) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    why = Format("the file cannot be opened: %s", strerror(errno));
    return false;
  }
  char block[64 * 1024];
  // The last, shorter block makes read() fail but still leaves its bytes in gcount(), so both are
  // tested; otherwise the tail of the file would be lost.
  while (file.read(block, sizeof block) || file.gcount() > 0) {
    content.append(block, static_cast<size_t>(file.gcount()));
    // Checked after each block, so an oversized file is given up at most one block past the limit.
    // A file of exactly the limit passes.
    if (content.size() > kLanguageFileMaxSize) {
      why = Format("the file is larger than %llu bytes",
                   static_cast<unsigned long long>(kLanguageFileMaxSize));
      return false;
    }
  }
  // Reaching the end sets the fail and end flags but not bad(), which stands for a real read
  // error.
  if (file.bad()) why = "the file cannot be read";
  return !file.bad();
}

}  // namespace

bool ReadXliffItems(const XmlNode& root, CLocItems& items, std::string& errorText) {
  const XmlNode* file = root.FirstChildElement("file");
  if (!file) return false;
  const std::string* sourceLanguage = file->Attribute("source-language");
  const std::string* targetLanguage = file->Attribute("target-language");
  if (!sourceLanguage || !targetLanguage) return false;
  const bool sameLanguages = *sourceLanguage == *targetLanguage;
  const XmlNode* body = file->FirstChildElement("body");
  if (!body) return false;
  // Text and comments between the units are ignored; only elements reach ReadUnit.
  for (const XmlNode& child : body->children)
    if (child.kind == XmlNode::Kind::Element && !ReadUnit(child, sameLanguages, items, errorText))
      return false;
  return true;
}

bool ReadXliffFile(const std::string& path, CLocItems& items, std::string& errorText) {
  std::string content;
  if (!ReadBoundedFile(path, content, errorText)) return false;
  XmlParseError parseError;
  const std::optional<XmlNode> root = ParseXmlDocument(content, parseError);
  if (!root) {
    // The parser's messages may run over several lines.
    std::string message = parseError.message;
    std::replace(message.begin(), message.end(), '\n', ' ');
    errorText = Format("%s, line %d", message.c_str(), parseError.line);
    return false;
  }
  return ReadXliffItems(*root, items, errorText);
}

}  // namespace qv
