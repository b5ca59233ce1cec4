// The device legs of a ZIP archive (a storage inside a file of another
// location) and of a mobile device.
#pragma once

#include "storage/locations/ConnectionMembers.h"
#include "storage/locations/VirtualPath.h"

class CLocalArchiveLeg : public CVirtualPath {
  QV_DECLARE_CLASS(CLocalArchiveLeg, CVirtualPath)
 public:
  int32_t GetLegKind() const override { return qv::leg::kLocalArchive; }

  CSPtr ArchivePassword;
  uint32_t EncryptMethod = 0;
  uint32_t CompressLevel = 0;
  uint32_t CompressMethod = 0;
};

class CActiveSyncLeg : public WithSecurityLayer<CPathBase> {
  QV_DECLARE_CLASS(CActiveSyncLeg, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kActiveSync; }
  bool IsDeviceLeg() const override { return true; }
};
