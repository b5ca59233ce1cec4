// The device legs of a ZIP archive (a storage inside a file of another
// location) and of a mobile device.
#pragma once

#include "storage/locations/ConnectionMembers.h"
#include "storage/locations/VirtualPath.h"

// Made by the location definitions for a path that ends in a ZIP file, never
// from a text: every text is refused, and the archive answers for the file's
// own location. It has no security layer of its own.
class CLocalArchiveLeg : public CVirtualPath {
  QV_DECLARE_CLASS(CLocalArchiveLeg, CVirtualPath)
 public:
  int32_t GetLegKind() const override { return qv::leg::kLocalArchive; }
  const LegAttributeNames& GetAttributeNameTable() const override;

  CSPtr ArchivePassword;
  uint32_t EncryptMethod = 0;
  uint32_t CompressLevel = 0;
  uint32_t CompressMethod = 0;
};

// A mobile device, "wm:\folders". No storage exists for it: such locations are
// kept and shown but never complete.
class CActiveSyncLeg : public WithSecurityLayer<CPathBase> {
  QV_DECLARE_CLASS(CActiveSyncLeg, CPathBase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kActiveSync; }
  bool IsDeviceLeg() const override { return true; }
  const LegAttributeNames& GetAttributeNameTable() const override {
    return SecurityLayerAttributeNames();
  }
  CID GetLegID() override { return qv::LegKindIdentity(GetLegKind()); }
  bool GetAsString(std::string& text) override;
  // "wm:", then whatever stands up to the first "\" is skipped.
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;
};
