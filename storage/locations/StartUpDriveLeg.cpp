/*
 * Device leg for the volume that holds the base folder. The mount point is looked up once when the
 * leg is constructed and kept in a member, which writing, display and parsing all use; a text is
 * matched against it and never changes it.
 */
#include "storage/locations/StartUpDriveLeg.h"

#include "framework/core/Globals.h"
#include "platform/Volume.h"
#include "storage/locations/DeviceRecords.h"
#include "storage/locations/LegIdentity.h"
#include "storage/locations/LocalTexts.h"
#include "storage/locations/LocationKeys.h"

namespace local = qv::local;

std::string StartUpMountPoint() {
  // No base folder and a failed lookup both give the empty string, which display and parsing treat
  // as no drive.
  const std::string& base = CThreadGlobals::Instance().BaseFolder();
  std::string mountPoint;
  if (base.empty() || qv::MountPointOf(base, mountPoint) != qv::S_OK) return {};
  return mountPoint;
}

void CStartUpDriveLegNoCase::PostConstruct() {
  WithSecurityLayer::PostConstruct();
  m_StrMountPoint = StartUpMountPoint();
}

int CStartUpDriveLegNoCase::CopyFromOther(CFunc* other) {
  const int result = WithSecurityLayer::CopyFromOther(other);
  // A source of another class leaves this leg's own mount point in place.
  if (auto* startUp = dynamic_cast<CStartUpDriveLegNoCase*>(other))
    m_StrMountPoint = startUp->m_StrMountPoint;
  return result;
}

const LegAttributeNames& CStartUpDriveLegNoCase::GetAttributeNameTable() const {
  return SecurityLayerAttributeNames();
}

bool CStartUpDriveLegNoCase::GetAsString(std::string& text) {
  text = m_StrMountPoint;
  return true;
}

bool CStartUpDriveLegNoCase::GetDisplayString(std::string& text) {
  if (m_StrMountPoint.empty()) {
    text.clear();
    return false;
  }
  qv::IDeviceRecords* records = qv::DeviceRecords();
  text = local::DisplayForm(records ? records->GetDriveLabel(m_StrMountPoint) : std::string(),
                            m_StrMountPoint);
  return true;
}

bool CStartUpDriveLegNoCase::ParseFromString(std::string_view text, CUnivList*, CUnivList*,
                                             CUnivList*, std::string& remainder) {
  if (m_StrMountPoint.empty()) return false;
  std::string_view rest;
  std::string mountPoint;
  // With "/mnt/a" as mount point, "/mnt/a/docs" leaves "/docs". A display form must name the same
  // mount point, but its label is not compared.
  if (local::StartsWithMountPoint(text, m_StrMountPoint))
    rest = text.substr(m_StrMountPoint.size());
  else if (!local::SplitDisplayForm(text, mountPoint, rest) || mountPoint != m_StrMountPoint)
    return false;
  remainder = local::RemainderOf(rest);
  return true;
}

// Built from the kind alone, so the mount point plays no part in the identity.
CID CStartUpDriveLegNoCase::GetLegID() { return qv::LegKindIdentity(GetLegKind()); }
