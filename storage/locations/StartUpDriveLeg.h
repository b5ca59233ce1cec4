// CStartUpDriveLegNoCase: the drive the application runs from, the mount that
// holds its base folder. A stored location of this leg and a folder means that
// folder on whatever mount the application runs from.
#pragma once

#include "storage/locations/ConnectionMembers.h"
#include "storage/locations/LegKinds.h"
#include "storage/locations/PathBase.h"

class CStartUpDriveLegNoCase : public WithSecurityLayer<CPathBase> {
  QV_DECLARE_CLASS(CStartUpDriveLegNoCase, CPathBase)
 public:
  // Takes the start-up mount once the members have their defaults.
  void PostConstruct() override;
  int CopyFromOther(CFunc* other) override;

  const LegAttributeNames& GetAttributeNameTable() const override;
  int32_t GetLegKind() const override { return qv::leg::kStartUpDrive; }
  bool IsDeviceLeg() const override { return true; }
  const char* GetSeparator() const override { return "/"; }
  // The mount point, empty when it is not known; always true.
  bool GetAsString(std::string& text) override;
  bool GetDisplayString(std::string& text) override;
  // The start-up mount point, or the display form of it, and what follows.
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;
  bool IsAttributesDefine() override { return true; }
  // The same for every start-up drive leg.
  CID GetLegID() override;

  const std::string& MountPoint() const { return m_StrMountPoint; }

 private:
  std::string m_StrMountPoint;
};

// The mount point that holds the application's base folder; empty when it
// cannot be found.
std::string StartUpMountPoint();
