// CCombinedPath: a location, the legs of a path in order. Its text joins the
// texts of its legs; its kinds and yes/no answers are those of its first leg.
// A location without a leg list, or with an empty one, is an empty location.
#pragma once

#include "storage/locations/LegKinds.h"
#include "storage/locations/PathBase.h"

class CCombinedPath : public CPathBase {
  QV_DECLARE_CLASS(CCombinedPath, CPathBase)
 public:
  int Deserialize(CReadingContext& context) override;

  int32_t GetLegKind() const override { return qv::leg::kCombinedPath; }
  int32_t GetDeviceKind() const override;
  bool IsDeviceLeg() const override;
  bool IsVariableLeg() const override;
  bool IsVirtualLeg() const override;
  bool SupportsSecurityLayer() const override;
  bool IsSecurityLayerOn() const override;
  bool GetAsString(std::string& text) override;
  bool GetDisplayString(std::string& text) override;
  bool GetAsStringWithoutPrefix(std::string& text) override;
  void Refresh() override;
  const char* GetPrefix() const override;
  const char* GetSeparator() const override;
  bool IsAttributesDefine() override;
  // A location has no leg identity: asking for one is a fault of the caller.
  CID GetLegID() override;
  // The leg list, created empty when missing.
  CTTPtr<CUnivList> GetLegList() override;

  bool AddPathLeg(CPathBase* leg);
  // Appends a leg; with `expand` a resolved variable leg is replaced by the legs
  // of the location it stands for.
  bool AddPathLegImpl(CPathBase* leg, bool expand);
  // Appends the legs of another location, or a single leg; never a location to
  // itself.
  bool AddRelativePathImpl(CPathBase* path, bool expand);
  CPathBasePtr GetFirstLeg() const;
  CPathBasePtr GetLastLeg() const;

  CTTPtr<CUnivList> m_lLegs;

 private:
  enum class TextForm { Plain, Display, WithoutPrefix };
  bool JoinedText(TextForm form, std::string& text);
  CPathBase* FirstLeg() const;
  // The first leg's answer; 0 or false without legs.
  template <typename Answer>
  Answer AskFirstLeg(Answer (CPathBase::*question)() const) const;
};

// A network location (a server, its share and folders) that stored settings
// keep as a class of its own.
class CUNCPath : public CCombinedPath {
  QV_DECLARE_CLASS(CUNCPath, CCombinedPath)
};
