// The events of one settings document turned into its values: the element
// stack, the table of numbered objects and the element finished last, which
// the objects being read see as their reading context.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/core/DaValue.h"
#include "framework/core/Serialization.h"
#include "platform/XmlReader.h"
#include "settings/documents/XMLReader.h"

class CXMLReadingContext final : public qv::XmlContentHandler, public CReadingContext {
 public:
  explicit CXMLReadingContext(qv::DocumentSource source) : m_Source(source) {}

  // Refusals are reported with the line the parser tells.
  void SetReader(const qv::XmlReader& reader) { m_pReader = &reader; }
  // The document's top object; null when the document held none.
  const DaValue& Value() const { return m_Value; }
  // After a failed read: resets every object made, so that references among
  // them do not keep them alive.
  void DropPartialRead();

  bool StartElement(std::string_view name, const qv::XmlAttributes& attributes) override;
  bool EndElement(std::string_view name) override;
  bool Characters(std::string_view text) override;
  bool GetText(std::string& text) const override;

 private:
  enum class State { Started, InRoot, InValues };
  enum class Kind { NoValue, Object, Value };

  struct Entry {
    Kind kind = Kind::NoValue;
    DaValue value;
    DaValue key;
    std::string text;
    bool created = false;  // an object made at this element, not a reference
  };

  bool StartRoot(std::string_view name, const qv::XmlAttributes& attributes);
  bool StartValue(std::string_view name, const qv::XmlAttributes& attributes);
  bool StartAttributeValue(std::string_view name, std::string_view text, DaValue key);
  bool StartObject(const qv::XmlAttributes& attributes, DaValue key, bool top);
  bool StartMember(const qv::XmlAttributes& attributes);
  bool CreateObject(std::string_view classText, CSPtr& object);
  bool SetExtraMembers(CFunc* object, const qv::XmlAttributes& attributes);
  bool ReadKey(const qv::XmlAttributes& attributes, DaValue& key);
  bool HandToParent();
  bool Push(Kind kind, DaValue value, DaValue key, bool created = false);
  // Reports why the document is refused and stops it.
  bool Refuse(const std::string& reason);

  qv::DocumentSource m_Source;
  const qv::XmlReader* m_pReader = nullptr;
  State m_State = State::Started;
  bool m_bTopSeen = false;
  std::vector<Entry> m_Stack;
  Entry m_Finished;
  DaValue m_Value;
  std::unordered_map<int64_t, DaValue> m_Numbered;
  std::vector<CSPtr> m_Created;
  std::unordered_set<const CFunc*> m_Open;  // made at elements not yet ended
};
