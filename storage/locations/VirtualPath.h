// CVirtualPath: a device leg whose storage lies inside a file (a ZIP archive).
// It answers most questions for the location that holds the file, its real path.
#pragma once

#include "storage/locations/CombinedPath.h"

class CVirtualPath : public CPathBase {
  QV_DECLARE_CLASS(CVirtualPath, CPathBase)
 public:
  bool IsVirtualLeg() const override { return true; }
  int32_t GetDeviceKind() const override;
  bool IsDeviceLeg() const override;
  bool GetAsString(std::string& text) override;
  bool IsAttributesDefine() override;
  CID GetLegID() override;
  CTTPtr<CUnivList> GetLegList() override;
  // Both give the real path's separator.
  const char* GetPrefix() const override { return GetSeparator(); }
  const char* GetSeparator() const override;

  CTTPtr<CCombinedPath> m_RealPath;
};
