/*
 * Gives the text-holding legs their shared behaviour, which rests on one string object that may be
 * missing. HasText, GetAsString and IsAttributesDefine read it through Text, which turns a missing
 * object into an empty text, so the three agree. SetValue writes through SetText, which makes the
 * object on first need.
 */
#include "storage/locations/TextLegs.h"

#include "framework/errors/Assert.h"
#include "storage/locations/LegIdentity.h"

bool CStringPathLeg::IsSameLeg(CPathBase* other) {
  if (!other || other->GetLegKind() != GetLegKind()) return false;
  auto* text = dynamic_cast<CStringPathLeg*>(other);
  if (!text) return false;
  const CDaString* mine = m_sAsStringPtr.Peek();
  const CDaString* theirs = text->m_sAsStringPtr.Peek();
  if (!mine || !theirs) return !mine && !theirs;
  return mine->Text() == theirs->Text();
}

bool CStringPathLeg::GetAsString(std::string& text) {
  if (!HasText()) return false;
  text = Text();
  return true;
}

void CStringPathLeg::SetValue(const DaValue& value) {
  const DaValue copy = DaValue::Duplicate(value);
  if (auto* string = dynamic_cast<CDaString*>(copy.GetPtr())) SetText(string->Text());
}

bool CStringPathLeg::IsAttributesDefine() { return HasText(); }

std::string CStringPathLeg::Text() const {
  return m_sAsStringPtr.Peek() ? m_sAsStringPtr.Peek()->Text() : std::string();
}

void CStringPathLeg::SetText(std::string_view text) {
  if (!m_sAsStringPtr.Peek()) m_sAsStringPtr = NewDaStringFromText("");
  // The object is changed in place, so whoever else holds it sees the new text too.
  if (m_sAsStringPtr.Peek()) m_sAsStringPtr.Peek()->SetText(text);
}

CID CStringPathLegNoCase::GetLegID() { return qv::TextLegIdentity(GetLegKind(), Text()); }

CID CPathUnparsedPath::GetLegID() {
  QV_CHECK(false);
  return NullCID;
}
