// Whether a drive that came or went holds one of the job's folders. A drive
// is known by its mount point; a folder on a removable volume is known by the
// volume and found wherever it is mounted now.
#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "framework/errors/GeneralError.h"
#include "storage/locations/DeviceRecords.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LegKinds.h"

namespace {

std::string_view WithoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The mount point the tree's device leg stands for now; empty when the leg is
// of another kind or its volume is not mounted.
std::string DriveTextOf(CPathBase* leg, bool removal, qv::IDeviceRecords& records) {
  if (!leg) return {};
  std::string text;
  if (leg->GetLegKind() == qv::leg::kStartUpDrive) {
    leg->GetAsString(text);
    return text;
  }
  // A network server is no drive, whatever its leg's text says.
  auto* drive = dynamic_cast<CWindowsBasedDriveLeg*>(leg);
  if (!drive || leg->GetLegKind() != qv::leg::kWindowsDrive ||
      leg->GetDeviceKind() == qv::leg::kServerName)
    return {};
  // A removed volume is no longer in the table: its leg still names where it was.
  if (!drive->IsBound() || removal) return drive->Text();
  text = records.MountPointOfDevice(drive->DeviceID());
  if (!text.empty()) drive->SetText(text);
  return text;
}

}  // namespace

bool CSlnDoAssocSync::IsSpecifiedRemovableDeviceInAssociation(std::string_view mountPoint,
                                                              bool removal) {
  qv::IDeviceRecords* records = qv::DeviceRecords();
  if (!m_SuperTreesPtr || !records) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::IsSpecifiedRemovableDeviceInAssociation");
    return false;
  }
  const std::string_view wanted = WithoutTrailingSlash(mountPoint);
  if (wanted.empty()) return false;
  bool found = false;
  ForEachTree(*this, [&](CSyncTreeDoc& tree) {
    CPathBase* storePath = tree.m_TreeStorePathPtr.Peek();
    if (!storePath) return true;
    const std::string text = DriveTextOf(GetDeviceLegOfPath(storePath), removal, *records);
    found = !text.empty() && WithoutTrailingSlash(text) == wanted;
    return !found;
  });
  return found;
}
