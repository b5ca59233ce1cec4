// The legs of drives and network servers. A drive-letter leg stands for a
// mount point: it is defined by its text (the mount point) or bound to the
// volume it held when it was bound (serial, size and label), and then follows
// that volume to wherever the drive manager finds it mounted now. The
// server-name leg names a network server; its share follows as a leg of its own.
#pragma once

#include "storage/locations/ConnectionMembers.h"
#include "storage/locations/TextLegs.h"

// The base of the drive and server legs: the volume a leg may be bound to.
class CCharacteristicsDriveLegNoCase : public CStringPathLegNoCase {
  QV_DECLARE_CLASS(CCharacteristicsDriveLegNoCase, CStringPathLegNoCase)
 public:
  static constexpr uint32_t kDefinedByText = 1;
  static constexpr uint32_t kBoundToVolume = 0;

  void PostConstruct() override;
  // "m_nBindDeviceState" reads 1 while the leg is bound; writing 1 binds it to
  // the volume mounted at its text now, anything else unbinds it. A change of
  // the serial, size or label recomputes the device ID.
  DaValue GetMember(const DaValue& key) override;
  void LSet(const DaValue& key, const DaValue& value) override;
  int ReadSmartMemberFromString(const CID& key, const std::string& text) override;
  int Deserialize(CReadingContext& context) override;
  int CopyFromOther(CFunc* other) override;
  bool IsAttributesDefine() override;

  // Binds the leg to the volume now at its mount point; false when the mount
  // point has no record.
  bool SetCharacteristics();
  void Unbind();
  bool IsBound() const { return m_nPathDefinedState == kBoundToVolume; }
  const CID& DeviceID() const { return m_DeviceID; }
  std::string VolumeLabel() const;

  uint32_t m_nPathDefinedState = kDefinedByText;
  int64_t m_nVolumeSerialNumber = 0;
  int64_t m_nVolumeSize = 0;
  CSPtr m_spVolumeLabel;

 protected:
  void ComputeDeviceID();

 private:
  void SetVolumeLabel(std::string_view label);

  CID m_DeviceID;
};

class CWindowsBasedDriveLeg : public WithLogin<WithSecurityLayer<CCharacteristicsDriveLegNoCase>> {
  QV_DECLARE_CLASS(CWindowsBasedDriveLeg, CCharacteristicsDriveLegNoCase)
 public:
  const LegAttributeNames& GetAttributeNameTable() const override;
  int32_t GetLegKind() const override { return qv::leg::kWindowsDrive; }
  bool IsDeviceLeg() const override { return true; }
};

// A drive at a mount point; its four subclasses differ only in class key and
// attribute names.
class CDriveLetterLegNoCase : public CWindowsBasedDriveLeg {
  QV_DECLARE_CLASS(CDriveLetterLegNoCase, CWindowsBasedDriveLeg)
 public:
  int32_t GetDeviceKind() const override { return qv::leg::kDriveLetter; }
  const char* GetSeparator() const override { return "/"; }
  // The mount point; while bound, where the volume is mounted now, or
  // "Bound drive:" while it is not. False only without a drive manager.
  bool GetAsString(std::string& text) override;
  // The mount point with its volume label in front: "USB (/media/me/USB)".
  bool GetDisplayString(std::string& text) override;
  // An absolute path (its drive is the mount that holds it), the display form,
  // or the bound form "Bound drive:".
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;
};

class CFixedDriveLetter : public CDriveLetterLegNoCase {
  QV_DECLARE_CLASS(CFixedDriveLetter, CDriveLetterLegNoCase)
 public:
  const LegAttributeNames& GetAttributeNameTable() const override;
};

class CRemovableDriveLetterLeg : public CDriveLetterLegNoCase {
  QV_DECLARE_CLASS(CRemovableDriveLetterLeg, CDriveLetterLegNoCase)
 public:
  const LegAttributeNames& GetAttributeNameTable() const override;
};

class CSpecificDriveLegNoCase : public CDriveLetterLegNoCase {
  QV_DECLARE_CLASS(CSpecificDriveLegNoCase, CDriveLetterLegNoCase)
 public:
  const LegAttributeNames& GetAttributeNameTable() const override;
};

class CMappedDriveLetterLeg : public CDriveLetterLegNoCase {
  QV_DECLARE_CLASS(CMappedDriveLetterLeg, CDriveLetterLegNoCase)
 public:
  const LegAttributeNames& GetAttributeNameTable() const override;
};

// A network server, written "\\server\share\..." ; the share becomes the leg after it.
class CServerNameLegNoCase : public CWindowsBasedDriveLeg {
  QV_DECLARE_CLASS(CServerNameLegNoCase, CWindowsBasedDriveLeg)
 public:
  const LegAttributeNames& GetAttributeNameTable() const override;
  int32_t GetDeviceKind() const override { return qv::leg::kServerName; }
  const char* GetPrefix() const override { return "\\\\"; }
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;
};

// The class of the drive leg for an absolute path, by the drive manager's
// record of the mount that holds it: a removable volume (or a fixed one that
// arrived while the application runs), a network mount, any other mount, or
// no record (the generic drive-letter leg). The null key, reported, without a
// drive manager.
CID DriveLegClassOfPath(std::string_view path);

// Appends a member key to a defined-member list.
void RecordDefinedMember(CUnivList* defined, const CID& member);
