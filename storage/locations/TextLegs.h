// The legs that hold a text: a folder or file name, a share name, a location
// text carried unparsed, and the bases of every text leg. A text leg without a
// string object and one with an empty text both have no text.
#pragma once

#include "framework/values/DaString.h"
#include "storage/locations/LegKinds.h"
#include "storage/locations/PathBase.h"

class CStringPathLeg : public CPathBase {
  QV_DECLARE_CLASS(CStringPathLeg, CPathBase)
 public:
  // Same kind and the same text unit by unit, case included.
  bool IsSameLeg(CPathBase* other) override;
  bool GetAsString(std::string& text) override;
  // Takes the text of a string object; anything else changes nothing.
  void SetValue(const DaValue& value) override;
  bool IsAttributesDefine() override;

  // The text, empty when there is none.
  std::string Text() const;
  void SetText(std::string_view text);
  bool HasText() const { return !Text().empty(); }

  CTTPtr<CDaString> m_sAsStringPtr;
};

// A text leg whose identity ignores case.
class CStringPathLegNoCase : public CStringPathLeg {
  QV_DECLARE_CLASS(CStringPathLegNoCase, CStringPathLeg)
 public:
  CID GetLegID() override;
};

// A location text handed on as it is, without parsing (a plain file path).
class CPathUnparsedPath : public CStringPathLeg {
  QV_DECLARE_CLASS(CPathUnparsedPath, CStringPathLeg)
 public:
  int32_t GetLegKind() const override { return qv::leg::kUnparsedPath; }
  // It has no identity: asking for one is a fault of the caller.
  CID GetLegID() override;
};

// The share of a network location; it stands right after the server-name leg.
class CSharepointLegNoCase : public CStringPathLegNoCase {
  QV_DECLARE_CLASS(CSharepointLegNoCase, CStringPathLegNoCase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kSharepoint; }
};

// One folder or file name.
class CFileOrFolderNameLegNoCase : public CStringPathLegNoCase {
  QV_DECLARE_CLASS(CFileOrFolderNameLegNoCase, CStringPathLegNoCase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kFileOrFolderName; }
};

// Stands for an absent location where an object is needed: no text, never
// defined, no identity, no separator.
class CPathEmpty : public CPathBase {
  QV_DECLARE_CLASS(CPathEmpty, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kEmpty; }
  void SetValue(const DaValue&) override {}
  const char* GetSeparator() const override { return nullptr; }
};

// A new leg of the class holding the text; null when it cannot be made.
template <typename Leg>
CTTPtr<Leg> NewTextLeg(std::string_view text) {
  CTTPtr<Leg> leg(CreateObjectByClassKey(Leg::ClassKey()));
  if (leg.Peek()) leg.Peek()->SetText(text);
  return leg;
}
