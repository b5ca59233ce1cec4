/*
 * Registers the sample classes with their member kinds and flags, and implements helpers that turn
 * values into document text and back. WrittenText and ReadText are the two directions: one joins
 * the blocks a writer produced, the other gives a reader a single span of bytes. Document wraps a
 * fragment in a root element, so a test spells out only the inner part. The remaining helpers
 * search an error context or ask an external program about a file.
 */
#include "XMLTestSupport.h"

#include <cstdlib>
#include <span>

#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/core/Serialization.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/SerializableClasses.h"
#include "settings/documents/XMLWriter.h"

QV_REGISTER_CLASS(CXmlSample)
QV_REGISTER_MEMBER(CXmlSample, m_nCount, CInt64Member, 0)
QV_REGISTER_MEMBER(CXmlSample, m_nSmall, CInt32Member, 0)
QV_REGISTER_MEMBER(CXmlSample, m_Kind, CKeyMember, 0)
QV_REGISTER_MEMBER(CXmlSample, m_sName, CStringMember, MEMBER_CREATE_EMPTY)
QV_REGISTER_MEMBER(CXmlSample, m_sPassword, CStringMember, MEMBER_SECRET)
QV_REGISTER_MEMBER(CXmlSample, m_Bytes, CByteBufferMember, 0)
QV_REGISTER_MEMBER(CXmlSample, m_KeyBytes, CByteBufferMember, MEMBER_SECRET)
QV_REGISTER_MEMBER(CXmlSample, m_Value, CValueMember, 0)
QV_REGISTER_MEMBER(CXmlSample, m_spChild, CStrongMember, 0)
QV_REGISTER_MEMBER(CXmlSample, m_pAny, CStrongMember, 0)
QV_REGISTER_MEMBER(CXmlSample, m_nTransient, CInt64Member, MEMBER_NOT_STORED)
QV_REGISTER_CLASS(CXmlLeakySecret)
QV_REGISTER_MEMBER(CXmlLeakySecret, m_vSecret, CValueMember, MEMBER_SECRET)
QV_REGISTER_CLASS(CXmlHidden)
QV_REGISTER_CLASS(CXmlTaggedList)
QV_REGISTER_IMPORTABLE_CLASS(CXmlTaggedList)
QV_REGISTER_MEMBER(CXmlTaggedList, m_nTag, CInt64Member, 0)

int CXmlLeakySecret::Serialize(CObjectVisitor& visitor) {
  // The qualified name is the global key constant. Unqualified, the same name means the member
  // that holds the value.
  return visitor.Visit(m_vSecret, ::m_vSecret, this);
}

std::string TextOfString(const DaValue& value) {
  std::string text;
  GetStringObjectText(value, text);
  return text;
}

CSPtr NewStringWith(const std::string& text) { return NewStringObject(text); }

std::string WrittenText(const DaValue& value, int packingType) {
  qv::ComPtr<qv::ISyncBuffer> blocks;
  if (!MakeNewObject<CXMLWriter>()->StandartSerialize(value, blocks, packingType)) return {};
  std::string text;
  // The text may be spread over several blocks, so they are appended in buffer order, with nothing
  // put between them.
  for (const auto& block : qv::SpansOf(blocks.Get())) text.append(block.begin(), block.end());
  return text;
}

bool ReadText(const std::string& text, DaValue& value, qv::DocumentSource source) {
  CTTPtr<CXMLReader> reader = MakeNewObject<CXMLReader>();
  reader->SetDocumentSource(source);
  // The span only borrows the bytes of text, which the caller's string keeps alive during the
  // call.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return reader->Deserialize(qv::ByteSpans{bytes}, value);
}

std::string Document(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Quelvar ver=\"5.5\" appver=\"20-0-3\">" +
         inner + "</Quelvar>";
}

bool ErrorsMention(const ScopedErrorContext& errors, const std::string& text) {
  for (const std::string& item : errors.ErrorTexts())
    if (item.find(text) != std::string::npos) return true;
  return false;
}

bool HasErrorCode(const ScopedErrorContext& errors, const CID& code) {
  // An item without a code is passed over and the search goes on with the next one.
  for (const DaValueList& item : errors.Items())
    if (const DaValue* found = item.FindByKey(EATTR_CODE); found && found->IsKeyEqual(code))
      return true;
  return false;
}

bool XmllintAccepts(const std::string& path) {
  const std::string command = "xmllint --noout '" + path + "' 2>/dev/null";
  // A missing xmllint gives false too, because the shell then ends with a non-zero status.
  return std::system(command.c_str()) == 0;
}
