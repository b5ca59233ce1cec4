/*
 * Builds an object tree from the parser's events. A start tag checks the element, makes or looks
 * up its value and pushes an entry on the stack; an end tag pops that entry, hands the value to
 * the object now on top and lets a newly made object finish itself. Numbered objects stay in a
 * table so that later elements can refer to them. A refusal adds an error and returns false, which
 * stops the read, and DropPartialRead then takes the half-built tree apart. One context serves one
 * document, as its state is not set back.
 */
#include "settings/documents/XMLReadingContext.h"

#include <charconv>

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "framework/containers/CollectionObject.h"
#include "framework/core/CachedCast.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/core/MemberDescriptor.h"
#include "framework/core/StdFunc.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/KeyConversions.h"
#include "platform/Com.h"
#include "platform/ComPtr.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "settings/documents/SerializableClasses.h"

namespace {

// Shorter member names in "m" and extra attributes are no keys and are skipped.
constexpr size_t kMinMemberKeyLength = 5;

// The whole text has to be the number: "-12" is read, while "12a" stops early, an empty text has
// no digits and a number beyond 64 bits is out of range, so these three fail. A leading plus sign
// or space fails too.
bool ReadInteger(std::string_view text, int64_t& number) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && stop == end && !text.empty();
}

// Key texts: "[CID]" and other names of 5 to 16 characters, or 32 hexadecimal digits.
bool ReadKeyText(std::string_view text, CID& key) {
  const size_t length = qv::Utf16Length(text);
  if ((length < 5 || length > 16) && length != 32) return false;
  key = StrKeyToID(text);
  // The conversion shows failure through the pending error, so an error left from before would
  // also make a good key fail here.
  return !HasPendingError();
}

// "5" before the first ".", whatever follows it.
bool IsReadableVersion(std::string_view version) {
  const size_t dot = version.find('.');
  // Both "5" without a dot and ".5" without a major number are refused.
  if (dot == std::string_view::npos || dot == 0) return false;
  int64_t major = 0;
  return ReadInteger(version.substr(0, dot), major) && major == qv::kFormatMajorVersion;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// Returns false in every case, so that a caller can report and stop in one statement. The line is
// 0 while no parser is set.
bool CXMLReadingContext::Refuse(const std::string& reason) {
  qv::AddWrongFormatError(qv::Format("XML Parser Error: %s code=%d, line=%d", reason.c_str(),
                                     qv::E_FAIL, m_pReader ? m_pReader->CurrentLine() : 0));
  return false;
}

bool CXMLReadingContext::StartElement(std::string_view name, const qv::XmlAttributes& attributes) {
  // What is read becomes part of the program only once the document is whole.
  BetweenPieces();
  // The stack holds the open elements, the root included, so the element being started would be
  // one more than its size.
  if (m_Stack.size() >= qv::kMaxDocumentDepth)
    return Refuse(
        qv::Format("the elements are nested more than %zu levels deep", qv::kMaxDocumentDepth));
  switch (m_State) {
    case State::Started:
      return StartRoot(name, attributes);
    case State::InRoot:
      m_State = State::InValues;
      [[fallthrough]];
    case State::InValues:
      return StartValue(name, attributes);
  }
  return false;
}

bool CXMLReadingContext::StartRoot(std::string_view name, const qv::XmlAttributes& attributes) {
  if (qv::AsciiLower(name) != qv::AsciiLower(CThreadGlobals::Instance().ApplicationName()))
    return Refuse("the root element " + Quoted(name) + " is not of this application");
  const auto version = attributes.Find(qv::xml::kVersion);
  if (!version) {
    QV_GENERAL_ERROR("CXMLReader::startElement");
    return false;
  }
  if (!IsReadableVersion(*version))
    return Refuse("the format version " + Quoted(*version) + " cannot be read");
  m_State = State::InRoot;
  // As an entry without a value the root collects no text, and the elements directly inside it are
  // not handed to a parent.
  return Push(Kind::NoValue, DaValue(), DaValue());
}

// A key text wins over an integer key when both are given. Neither is no error: the key stays null
// and the result is true.
bool CXMLReadingContext::ReadKey(const qv::XmlAttributes& attributes, DaValue& key) {
  key = DaValue();
  if (const auto text = attributes.Find(qv::xml::kKey)) {
    CID id;
    if (!ReadKeyText(*text, id)) return Refuse(Quoted(*text) + " is no key");
    key = id;
  } else if (const auto number = attributes.Find(qv::xml::kIntegerKey)) {
    int64_t integer = 0;
    if (!ReadInteger(*number, integer)) return Refuse(Quoted(*number) + " is no integer key");
    key = integer;
  }
  return true;
}

bool CXMLReadingContext::StartValue(std::string_view name, const qv::XmlAttributes& attributes) {
  if (name.size() != 1) return Refuse("the element " + Quoted(name) + " is not of this format");
  // An object is written once and referred to by its number after that.
  // Content inside a reference would change an object read before, after its
  // own checks at the end of its element.
  if (const Entry& parent = m_Stack.back(); parent.kind == Kind::Object && !parent.created)
    return Refuse("an element inside a reference to an object read before");
  // Only the first element inside the root gives the document's value.
  const bool top = m_Stack.size() == 1 && !m_bTopSeen;
  // Marked before the element's type is known, so a first element that is no object uses up the
  // place: with an integer first and an object second, the document's value stays null.
  m_bTopSeen = m_bTopSeen || m_Stack.size() == 1;
  // Members go first because they read their key themselves: ReadKey would refuse a short name
  // that StartMember only skips.
  if (name == qv::xml::kMember) return StartMember(attributes);
  DaValue key;
  if (!ReadKey(attributes, key)) return false;
  if (name == qv::xml::kObject) return StartObject(attributes, std::move(key), top);
  const bool attributeValue = name == qv::xml::kFileTime || name == qv::xml::kNumberAttribute ||
                              name == qv::xml::kStringAttribute;
  if (name != qv::xml::kKeyValue && name != qv::xml::kInteger && !attributeValue)
    return Refuse("the element " + Quoted(name) + " is not of this format");
  const auto text = attributes.Find(qv::xml::kValue);
  if (!text) return Refuse("a value element without a value");
  if (attributeValue) return StartAttributeValue(name, *text, std::move(key));
  if (name == qv::xml::kInteger) {
    int64_t number = 0;
    if (!ReadInteger(*text, number)) return Refuse(Quoted(*text) + " is no integer");
    return Push(Kind::Value, number, std::move(key));
  }
  // An empty text stands for the null key and is not passed to ReadKeyText, which would refuse it.
  CID id = NullCID;
  if (!text->empty() && !ReadKeyText(*text, id)) return Refuse(Quoted(*text) + " is no key");
  return Push(Kind::Value, id, std::move(key));
}

// A storage attribute value whose attribute ID is the element's key.
bool CXMLReadingContext::StartAttributeValue(std::string_view name, std::string_view text,
                                             DaValue key) {
  if (!key.IsKey()) return Refuse("an attribute value without a name key");
  int64_t number = 0;
  if (name != qv::xml::kStringAttribute && !ReadInteger(text, number))
    return Refuse(Quoted(text) + " is no integer");
  qv::ComPtr<qv::ISyncAttribute> value;
  qv::HRESULT made = qv::E_OUTOFMEMORY;
  if (name == qv::xml::kStringAttribute) {
    made = qv::MakeStringAttribute(key.GetKey(), std::string(text).c_str(), value);
  } else {
    qv::ISyncNumberAttribute* created = nullptr;
    if (name == qv::xml::kFileTime) {
      qv::ISyncFileTimeAttribute* time = nullptr;
      made = qv::CreateFileTimeAttribute(&time, key.GetKey());
      created = time;
    } else {
      made = qv::CreateNumberAttribute(&created, key.GetKey());
    }
    if (qv::Succeeded(made)) {
      const qv::ComPtr<qv::ISyncNumberAttribute> held(created);
      // A file time is handled as a number attribute, so one Set serves both. The writer puts the
      // unsigned number out as a signed one: 18446744073709551615 is written as -1, and this cast
      // turns -1 back into it.
      held->Set(static_cast<uint64_t>(number));
      value = held;
    }
  }
  if (qv::Failed(made)) {
    AddHResultError(static_cast<uint32_t>(made));
    return false;
  }
  return Push(Kind::Value, DaValue(static_cast<qv::IComUnknown*>(value.Get())), std::move(key));
}

bool CXMLReadingContext::StartObject(const qv::XmlAttributes& attributes, DaValue key, bool top) {
  // Objects under the container members key take no part in the numbering, just as the writer
  // gives them no number. A number found on one is still checked for form, but neither looked up
  // nor recorded.
  const bool numbered = !key.IsKeyEqual(KEY_CONTAINER_MEMBERS);
  int64_t number = 0;
  const auto numberText = attributes.Find(qv::xml::kNumber);
  const bool hasNumber = numberText && !numberText->empty();
  if (hasNumber && !ReadInteger(*numberText, number))
    return Refuse(Quoted(*numberText) + " is no object number");
  if (hasNumber && numbered) {
    // With number 3 already in the table, a later element numbered 3 yields that same object, and
    // its class attribute is not looked at. The entry is not marked as created, so the object does
    // not finish itself a second time.
    if (const auto known = m_Numbered.find(number); known != m_Numbered.end()) {
      // An object still being read that would hold itself, directly or through
      // its children, does so by a weak reference: counted references in a
      // circle would never be freed.
      CFunc* object = known->second.GetPtr();
      return Push(Kind::Object, m_Open.contains(object) ? DaValue::Weak(object) : known->second,
                  std::move(key));
    }
  }
  const auto classText = attributes.Find(qv::xml::kClass);
  if (!classText) return Refuse("an object element names neither a known object nor a class");
  CSPtr object;
  if (!CreateObject(*classText, object)) return false;
  // The object is entered in the tables before its members and children are read. A child can then
  // refer back to it by number, and DropPartialRead finds it even if the next step fails.
  m_Created.push_back(object);
  m_Open.insert(object.Get());
  if (hasNumber && numbered) m_Numbered[number] = DaValue(object);
  if (top) m_Value = DaValue(object);
  return Push(Kind::Object, DaValue(object), std::move(key), true) &&
         SetExtraMembers(object.Get(), attributes);
}

bool CXMLReadingContext::CreateObject(std::string_view classText, CSPtr& object) {
  if (classText.empty()) return Refuse("an object element with an empty class");
  CID classKey;
  if (!ReadKeyText(classText, classKey)) return Refuse(Quoted(classText) + " is no class key");
  CID current;
  // The old key is mapped only when no class is registered under the key as given. This has to
  // come before the check below, so that the check judges the class that will really be made.
  if (!FindCreator(classKey) && MapLegacyKeyID(classKey, current)) classKey = current;
  const bool allowed = m_Source == qv::DocumentSource::OwnFile || IsSerializableClass(classKey) ||
                       (m_Source == qv::DocumentSource::Import && IsImportableClass(classKey));
  if (!allowed)
    return Refuse("the class " + Quoted(classText) + " cannot be stored in such a document");
  object = CreateObjectByClassKey(classKey);
  if (HasPendingError()) return false;
  return object || Refuse("the class " + Quoted(classText) + " is unknown");
}

// Members given as further attributes of an object element.
bool CXMLReadingContext::SetExtraMembers(CFunc* object, const qv::XmlAttributes& attributes) {
  for (const qv::XmlAttributeView& attribute : attributes) {
    // A name of 4 characters is skipped, one of 5 to 16 or of 32 is read as a key, and one of 17
    // is refused by ReadKeyText.
    if (attribute.name == qv::xml::kNumber || attribute.name == qv::xml::kClass ||
        attribute.name == qv::xml::kKey || qv::Utf16Length(attribute.name) < kMinMemberKeyLength)
      continue;
    CID member;
    if (!ReadKeyText(attribute.name, member))
      return Refuse(Quoted(attribute.name) + " is no member key");
    object->ReadSmartMemberFromString(member, std::string(attribute.value));
    if (HasPendingError()) return false;
  }
  return true;
}

bool CXMLReadingContext::StartMember(const qv::XmlAttributes& attributes) {
  const auto keyText = attributes.Find(qv::xml::kKey);
  const auto text = attributes.Find(qv::xml::kValue);
  if (!keyText || !text) return Refuse("a member element without key or value");
  // The member is set on the object at the top of the stack during the start tag, so it is in
  // place before any later child is handed over.
  CFunc* owner = m_Stack.empty() || m_Stack.back().kind != Kind::Object
                     ? nullptr
                     : m_Stack.back().value.GetPtr();
  if (!owner) return Refuse("a member element outside an object");
  if (qv::Utf16Length(*keyText) >= kMinMemberKeyLength) {
    CID member;
    if (!ReadKeyText(*keyText, member)) return Refuse(Quoted(*keyText) + " is no member key");
    owner->ReadSmartMemberFromString(member, std::string(*text));
    if (HasPendingError()) return false;
  }
  // Pushed only to match the end tag; EndElement has nothing to hand over for it.
  return Push(Kind::NoValue, DaValue(), DaValue());
}

bool CXMLReadingContext::Push(Kind kind, DaValue value, DaValue key, bool created) {
  m_Stack.push_back(Entry{kind, std::move(value), std::move(key), {}, created});
  return true;
}

// For an object B inside A, B's entry is moved to m_Finished first, which leaves A on top of the
// stack. A then receives B through DeserializeChildren, and only after that does B's own
// Deserialize run. During both calls GetText gives the text of B. A's turn comes at its own end
// tag, when all its children are in place.
bool CXMLReadingContext::EndElement(std::string_view) {
  if (m_Stack.empty()) return true;
  m_Finished = std::move(m_Stack.back());
  m_Stack.pop_back();
  if (m_Finished.kind == Kind::NoValue) return true;
  // From here on a reference to this object is a counted one, as it can no longer lie inside the
  // object itself.
  if (m_Finished.created) m_Open.erase(m_Finished.value.GetPtr());
  if (!HandToParent()) return false;
  if (m_Finished.created) m_Finished.value.GetPtr()->Deserialize(*this);
  return !HasPendingError();
}

// The parent object stores the finished value under its key; a member over a
// typed pointer refuses an object of another class.
bool CXMLReadingContext::HandToParent() {
  if (m_Stack.empty() || m_Stack.back().kind != Kind::Object) return true;
  CFunc* parent = m_Stack.back().value.GetPtr();
  const auto* standard = CachedCast<CStdFunc>(parent);
  // Only a CStdFunc has a member table to check against. Without a descriptor for the key the
  // parent's DeserializeChildren alone decides.
  if (standard && m_Finished.value.IsObject() && m_Finished.key.IsKey()) {
    CID member;
    MapLegacyKeyID(m_Finished.key.GetKey(), member);
    const CMemberDescriptor* descriptor = FindMemberDescriptor(standard->GetMemberTable(), member);
    if (descriptor && !descriptor->AcceptsObject(m_Finished.value.GetPtr()))
      return Refuse("the member " + Quoted(member.ToString()) + " cannot hold an object of class " +
                    Quoted(m_Finished.value.GetPtr()->GetClassKey().ToString()));
  }
  if (parent->DeserializeChildren(*this, m_Finished.value, m_Finished.key)) return true;
  if (!HasPendingError()) QV_GENERAL_ERROR("CXMLReader::endElement");
  return false;
}

bool CXMLReadingContext::Characters(std::string_view text) {
  // Text is appended because an element's text can come in several pieces, for instance around its
  // child elements.
  if (!m_Stack.empty() && m_Stack.back().kind != Kind::NoValue) m_Stack.back().text.append(text);
  return true;
}

bool CXMLReadingContext::GetText(std::string& text) const {
  if (m_Finished.kind == Kind::NoValue) return false;
  text = m_Finished.text;
  return true;
}

void CXMLReadingContext::DropPartialRead() {
  ScopedErrorContext cleanup;
  // The list holds a counted reference to every object made, so resetting one cannot free another
  // that is still to be visited. The references are let go only after the loop.
  for (const CSPtr& object : m_Created) object->InitMembers();
  m_Created.clear();
  m_Open.clear();
  m_Numbered.clear();
  m_Stack.clear();
  m_Finished = Entry();
  m_Value.SetNull();
}
