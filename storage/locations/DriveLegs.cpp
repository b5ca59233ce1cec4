/*
 * Turns location texts into drive and server legs and back, and keeps a drive leg either defined
 * by its text or bound to a volume. Binding copies the serial, size and label from the drive
 * manager's record and derives the device ID from them; after that the plain text comes from
 * looking up the ID, not from the stored text. Parsing splits off the leg's own part and hands the
 * rest on as the remainder. Code that changes the serial, size or label must recompute the ID
 * afterwards.
 */
#include "storage/locations/DriveLegs.h"

#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "storage/locations/DeviceRecords.h"
#include "storage/locations/LocalTexts.h"
#include "storage/locations/LocationKeys.h"

namespace local = qv::local;

void RecordDefinedMember(CUnivList* defined, const CID& member) {
  if (defined) defined->AddTail(DaValue(member));
}

// Unbind runs after the base's construction, so a new leg starts defined by text and with an empty
// string as its label.
void CCharacteristicsDriveLegNoCase::PostConstruct() {
  CStringPathLegNoCase::PostConstruct();
  Unbind();
}

DaValue CCharacteristicsDriveLegNoCase::GetMember(const DaValue& key) {
  if (key.IsKey() && key.GetKey() == m_nBindDeviceState)
    return DaValue(m_nPathDefinedState != kDefinedByText ? 1 : 0);
  return CStringPathLegNoCase::GetMember(key);
}

namespace {

// In this free function the names mean the member keys; inside the leg's class they would mean its
// fields of the same names.
bool IdentifiesTheVolume(const CID& key) {
  return key == m_nVolumeSerialNumber || key == m_nVolumeSize || key == m_spVolumeLabel;
}

}  // namespace

void CCharacteristicsDriveLegNoCase::LSet(const DaValue& key, const DaValue& value) {
  if (!key.IsKey() || key.GetKey() != m_nBindDeviceState) {
    // The base must take the value first: ComputeDeviceID reads the fields, and run earlier it
    // would derive the ID from the old ones.
    CStringPathLegNoCase::LSet(key, value);
    if (key.IsKey() && IdentifiesTheVolume(key.GetKey())) ComputeDeviceID();
    return;
  }
  if (value.IsInteger() && value.GetInt() == 1)
    SetCharacteristics();
  else
    Unbind();
}

int CCharacteristicsDriveLegNoCase::ReadSmartMemberFromString(const CID& key,
                                                              const std::string& text) {
  const int read = CStringPathLegNoCase::ReadSmartMemberFromString(key, text);
  if (IdentifiesTheVolume(key)) ComputeDeviceID();
  return read;
}

// The ID is derived here and not read from the context, so the serial, size and label must already
// hold their values.
int CCharacteristicsDriveLegNoCase::Deserialize(CReadingContext&) {
  ComputeDeviceID();
  return 1;
}

int CCharacteristicsDriveLegNoCase::CopyFromOther(CFunc* other) {
  const int result = CStringPathLegNoCase::CopyFromOther(other);
  if (auto* drive = dynamic_cast<CCharacteristicsDriveLegNoCase*>(other))
    m_DeviceID = drive->m_DeviceID;
  return result;
}

// A bound leg counts as defined by its volume, whatever its text: one of the serial, size and
// label is enough. A new leg that has only parsed "Bound drive:" has none of them and answers
// false.
bool CCharacteristicsDriveLegNoCase::IsAttributesDefine() {
  if (m_nPathDefinedState != kBoundToVolume) return HasText();
  return m_nVolumeSerialNumber != 0 || m_nVolumeSize != 0 || !VolumeLabel().empty();
}

std::string CCharacteristicsDriveLegNoCase::VolumeLabel() const {
  std::string label;
  GetStringObjectText(DaValue(m_spVolumeLabel), label);
  return label;
}

void CCharacteristicsDriveLegNoCase::SetVolumeLabel(std::string_view label) {
  m_spVolumeLabel = NewStringObject(label);
}

// A zero number or an empty label counts as absent and adds nothing to the key. The local label
// must live through the call, as the optional holds only a view of it.
void CCharacteristicsDriveLegNoCase::ComputeDeviceID() {
  const std::string label = VolumeLabel();
  m_DeviceID = qv::MakeDeviceID(
      m_nVolumeSerialNumber ? std::optional<uint64_t>(m_nVolumeSerialNumber) : std::nullopt,
      m_nVolumeSize ? std::optional<uint64_t>(m_nVolumeSize) : std::nullopt,
      label.empty() ? std::nullopt : std::optional<std::string_view>(label));
}

// The text stays, so the leg names its mount point again. State, volume members and ID are reset
// together, or the ID would still lead to the old volume.
void CCharacteristicsDriveLegNoCase::Unbind() {
  m_nPathDefinedState = kDefinedByText;
  m_nVolumeSerialNumber = 0;
  m_nVolumeSize = 0;
  SetVolumeLabel("");
  m_DeviceID = CID();
}

// Uses the record that exists and does not ask for the mount point to be read. The exits that
// answer false come before the first assignment, so a failed bind leaves the leg as it was.
bool CCharacteristicsDriveLegNoCase::SetCharacteristics() {
  const std::string mountPoint = Text();
  if (!local::IsMountPointText(mountPoint)) return false;
  qv::IDeviceRecords* records = qv::DeviceRecords();
  if (!records) {
    QV_GENERAL_ERROR("CCharacteristicsDriveLegNoCase::SetCharacteristics");
    return false;
  }
  const qv::DriveRecord* record = records->FindDrive(mountPoint);
  if (!record) return false;
  m_nPathDefinedState = kBoundToVolume;
  // A volume whose label begins with "&" is known by its label alone.
  const bool byLabelOnly = record->label.starts_with('&');
  // With the label "&BACKUP", serial 5 and size 100, both numbers become 0 and the ID is the key
  // of the label's text; another volume with that label gets the same ID.
  m_nVolumeSerialNumber = byLabelOnly ? 0 : static_cast<int64_t>(record->serial);
  m_nVolumeSize = byLabelOnly ? 0 : static_cast<int64_t>(record->size);
  SetVolumeLabel(record->label);
  ComputeDeviceID();
  return true;
}

namespace {

const LegAttributeNames& BindableDriveNames() {
  static const LegAttributeNames names(&SecurityLayerAttributeNames(),
                                       {{m_nBindDeviceState, "bind_drive"}});
  return names;
}

const LegAttributeNames& LoginDriveNames() {
  static const LegAttributeNames names(&SecurityLayerAttributeNames(),
                                       {{LoginName, "login"}, {Password, "password"}});
  return names;
}

// The recorded mount that holds the path; the root without one.
std::string MountHolding(std::string_view path) {
  qv::IDeviceRecords* records = qv::DeviceRecords();
  std::string mountPoint = records ? qv::MountOfPath(*records, path) : std::string();
  return mountPoint.empty() ? std::string(local::kSeparator) : mountPoint;
}

}  // namespace

const LegAttributeNames& CWindowsBasedDriveLeg::GetAttributeNameTable() const {
  return SecurityLayerAttributeNames();
}
const LegAttributeNames& CFixedDriveLetter::GetAttributeNameTable() const {
  return BindableDriveNames();
}
const LegAttributeNames& CRemovableDriveLetterLeg::GetAttributeNameTable() const {
  return BindableDriveNames();
}
const LegAttributeNames& CSpecificDriveLegNoCase::GetAttributeNameTable() const {
  return BindableDriveNames();
}
const LegAttributeNames& CMappedDriveLetterLeg::GetAttributeNameTable() const {
  return LoginDriveNames();
}
const LegAttributeNames& CServerNameLegNoCase::GetAttributeNameTable() const {
  return LoginDriveNames();
}

// An unbound leg needs no drive manager. A bound one is looked up on each call, so its text can
// change between calls when the volume is mounted elsewhere.
bool CDriveLetterLegNoCase::GetAsString(std::string& text) {
  if (!IsBound()) {
    text = Text();
    return true;
  }
  qv::IDeviceRecords* records = qv::DeviceRecords();
  if (!records) return false;
  const std::string mountPoint = records->MountPointOfDevice(DeviceID());
  text = mountPoint.empty() ? std::string(local::kBoundDrive) + ":" : mountPoint;
  return true;
}

// The label goes in front only when GetAsString gives a mount point; "Bound drive:" is shown as it
// stands.
bool CDriveLetterLegNoCase::GetDisplayString(std::string& text) {
  std::string plain;
  if (!GetAsString(plain)) return false;
  qv::IDeviceRecords* records = qv::DeviceRecords();
  text = records && local::IsMountPointText(plain)
             ? local::DisplayForm(records->GetDriveLabel(plain), plain)
             : plain;
  return true;
}

// The display form records the text as given by the location text, as the
// plain form does: an edit to another drive written in display form must move
// the location to that drive.
bool CDriveLetterLegNoCase::ParseFromString(std::string_view text, CUnivList*, CUnivList*,
                                            CUnivList* ownDefined, std::string& remainder) {
  std::string mountPoint;
  std::string_view rest;
  // Absolute paths are tested first, so "/a (/b)" is a path and not a display form. With
  // "/media/me/USB" recorded, "/media/me/USB/docs/a.txt" leaves "docs/a.txt" as the remainder.
  if (local::IsMountPointText(text)) {
    mountPoint = MountHolding(text);
    rest = text.substr(mountPoint.size());
  } else if (local::SplitBoundForm(text, rest)) {
    // This form says that the leg is bound but not to which volume, so the serial, size, label and
    // ID are left as they are.
    m_nPathDefinedState = kBoundToVolume;
    remainder = local::RemainderOf(rest);
    return true;
  } else if (!local::SplitDisplayForm(text, mountPoint, rest)) {
    return false;
  }
  SetText(mountPoint);
  RecordDefinedMember(ownDefined, ::m_sAsStringPtr);
  // Without this, a leg bound earlier would go on answering with its old volume's mount point
  // instead of the text just set.
  Unbind();
  remainder = local::RemainderOf(rest);
  return true;
}

// From "\\srv\share\dir" come the text "srv", a share leg "share" and the remainder "dir". A bare
// "\\srv" is accepted without a share leg, but "\\srv\" is refused because its share is empty.
bool CServerNameLegNoCase::ParseFromString(std::string_view text, CUnivList* legList,
                                           CUnivList* definedLists, CUnivList* ownDefined,
                                           std::string& remainder) {
  if (!text.starts_with("\\\\")) return false;
  const size_t serverEnd = text.size() > 2 ? text.find('\\', 2) : std::string_view::npos;
  if (serverEnd == std::string_view::npos) {
    SetText(text.substr(2));
    remainder.clear();
    return true;
  }
  SetText(text.substr(2, serverEnd - 2));
  RecordDefinedMember(ownDefined, ::m_sAsStringPtr);
  const size_t shareEnd = text.find('\\', serverEnd + 1);
  const std::string_view share =
      text.substr(serverEnd + 1, shareEnd == std::string_view::npos ? std::string_view::npos
                                                                    : shareEnd - serverEnd - 1);
  if (share.empty()) return false;
  const CTTPtr<CSharepointLegNoCase> shareLeg = NewTextLeg<CSharepointLegNoCase>(share);
  const CTTPtr<CUnivList> shareDefined(CreateObjectByClassKey(CUnivList::ClassKey()));
  if (!shareLeg.Peek() || !shareDefined.Peek() || !legList || !definedLists) {
    QV_GENERAL_ERROR("CServerNameLegNoCase::ParseFromString");
    return false;
  }
  // Both objects and both lists were checked above, so neither list gets an entry without the
  // other.
  legList->AddTail(DaValue(shareLeg));
  definedLists->AddTail(DaValue(shareDefined));
  RecordDefinedMember(shareDefined.Peek(), ::m_sAsStringPtr);
  remainder =
      shareEnd == std::string_view::npos ? std::string() : std::string(text.substr(shareEnd + 1));
  return true;
}

CID DriveLegClassOfPath(std::string_view path) {
  qv::IDeviceRecords* records = qv::DeviceRecords();
  if (!records) {
    QV_GENERAL_ERROR("DriveLegClassOfPath");
    return NullCID;
  }
  const qv::DriveRecord* record = records->FindDrive(qv::MountOfPath(*records, path));
  if (!record) return CDriveLetterLegNoCase::ClassKey();
  switch (record->kind) {
    case qv::DriveKind::Removable:
      return CRemovableDriveLetterLeg::ClassKey();
    case qv::DriveKind::Network:
      return CMappedDriveLetterLeg::ClassKey();
    case qv::DriveKind::Fixed:
      break;
  }
  // Only an arrival changes the class: a fixed drive recorded at start-up or on request gets
  // CFixedDriveLetter.
  return record->origin == qv::DriveOrigin::Arrival ? CRemovableDriveLetterLeg::ClassKey()
                                                    : CFixedDriveLetter::ClassKey();
}
