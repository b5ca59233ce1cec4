/*
 * Keeps two linked tables: drive records by mount point, and device IDs that lead to a mount
 * point. StoreDrive and ForgetDrive change both together, so no ID leads to a mount point without
 * a record. When the mount monitor signals, the mount list is compared with the last one and the
 * differences are posted as notifications. OnDriveChange applies one arrival or removal to the
 * tables, writes a trace line and fires the event. Lookups by device ID read the mounts again
 * first.
 */
#include "app/DeviceManager.h"

#include <algorithm>
#include <optional>

#include "app/MainWindowMessages.h"
#include "app/TraceLines.h"
#include "framework/core/Globals.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_METHOD(CDeviceManager, OnWin32ObjectSignaled)

namespace {

constexpr CID kArrivalText("msg_Device_Arrival");
constexpr CID kRemovalText("msg_Device_Remove");

std::vector<qv::MountEntry> CurrentUserMounts() {
  std::vector<qv::MountEntry> table;
  if (qv::ReadMountTable(table) != qv::S_OK) return {};
  return qv::UserMounts(table);
}

void FireDriveEvent(CDeviceManager& manager, const CID& event, const std::string& mountPoint) {
  DaValueList fired{PR_Def, NewStringObject(mountPoint), event};
  manager.FireEvent(fired);
}

// Tells whether a mount point still holds the volume recorded for it; another volume at the same
// path has to be recorded anew.
bool SameVolume(const qv::DriveRecord& a, const qv::DriveRecord& b) {
  return a.serial == b.serial && a.label == b.label && a.kind == b.kind;
}

}  // namespace

CDeviceManager::CDeviceManager() : CDeviceManager(qv::SystemMountRecords()) {}

CDeviceManager::CDeviceManager(std::unique_ptr<qv::IMountRecordSource> source)
    : m_pSource(std::move(source)) {}

CDeviceManager::~CDeviceManager() { StopDriveNotifications(); }

void CDeviceManager::UnregisterObjectID() {
  StopDriveNotifications();
  CFuncWEvents::UnregisterObjectID();
}

bool CDeviceManager::StartDriveNotifications() {
  if (m_Monitor.IsOpen()) return true;
  if (m_Monitor.Open() != qv::S_OK) return false;
  // On failure the monitor is closed again, so an open monitor is always a registered one;
  // StopDriveNotifications relies on that.
  if (!RegisterWin32Object(m_Monitor, this)) {
    m_Monitor.Close();
    return false;
  }
  // The starting point for the first comparison: what is mounted now is not announced as an
  // arrival.
  m_NotifiedMounts = CurrentUserMounts();
  return true;
}

void CDeviceManager::StopDriveNotifications() {
  if (!m_Monitor.IsOpen()) return;
  UnregisterWin32Object(m_Monitor);
  m_Monitor.Close();
  m_NotifiedMounts.clear();
}

void CDeviceManager::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  std::vector<qv::MountEntry> mounts = CurrentUserMounts();
  // If /media/a and /media/b were known and /media/b and /media/c are mounted now, a removal of
  // /media/a and an arrival of /media/c are posted.
  for (const qv::MountChange& change : qv::DiffMounts(m_NotifiedMounts, mounts))
    qv::PostShellNotification(qv::kDriveNotifyMessage,
                              change.arrival ? qv::kDriveAddedEvent : qv::kDriveRemovedEvent,
                              change.mountPoint);
  // Without this the next signal would post the same changes again.
  m_NotifiedMounts = std::move(mounts);
}

void CDeviceManager::OnDriveArrival(const std::string& mountPoint) {
  // A drive known from start-up or an earlier arrival is not announced twice. An on-demand record
  // only means that a lookup came before the notification, so its arrival is still announced.
  if (const qv::DriveRecord* known = FindDrive(mountPoint);
      known && known->origin != qv::DriveOrigin::OnDemand)
    return;
  // RecordDrive would only change the origin of a record it finds; forgetting it first forces a
  // fresh read of the mount. If the drive is gone again by then, nothing is logged or fired.
  ForgetDrive(mountPoint);
  if (!RecordDrive(mountPoint, qv::DriveOrigin::Arrival)) return;
  LogDeviceChange(mountPoint, true);
  FireDriveEvent(*this, M_OnDeviceArrival, mountPoint);
}

void CDeviceManager::PostConstruct() {
  CFuncWEvents::PostConstruct();
  for (qv::MountRecord& mount : m_pSource->ReadMounts()) {
    mount.drive.origin = qv::DriveOrigin::StartUp;
    StoreDrive(mount.mountPoint, mount.drive);
  }
}

int CDeviceManager::RecordDrive(std::string_view mountPoint, qv::DriveOrigin origin) {
  if (const auto known = m_Drives.find(mountPoint); known != m_Drives.end()) {
    known->second.origin = origin;
    return 1;
  }
  for (qv::MountRecord& mount : m_pSource->ReadMounts())
    if (mount.mountPoint == mountPoint) {
      mount.drive.origin = origin;
      StoreDrive(mount.mountPoint, mount.drive);
      return 1;
    }
  return 0;
}

// A volume mounted at another point too is found there from now on.
void CDeviceManager::ForgetDrive(std::string_view mountPoint) {
  std::erase_if(m_DeviceMounts, [&](const auto& entry) { return entry.second == mountPoint; });
  if (const auto known = m_Drives.find(mountPoint); known != m_Drives.end()) m_Drives.erase(known);
  // IDs still held by another mount stay as they are and only freed ones are filled. If one volume
  // is at /mnt/a and /mnt/b and its ID leads to /mnt/a, forgetting /mnt/a makes the ID lead to
  // /mnt/b.
  for (const auto& [other, record] : m_Drives) MapDeviceIDs(other, record);
}

void CDeviceManager::StoreDrive(const std::string& mountPoint, const qv::DriveRecord& record) {
  // Clears the IDs of the volume recorded here before, which would otherwise still lead to this
  // mount point.
  ForgetDrive(mountPoint);
  m_Drives[mountPoint] = record;
  MapDeviceIDs(mountPoint, record);
}

void CDeviceManager::MapDeviceIDs(const std::string& mountPoint, const qv::DriveRecord& record) {
  // The bits of parts choose what goes into the ID: 4 the serial, 2 the size, 1 the label. So 5
  // means serial and label, and 1 to 7 covers every combination but the empty one.
  for (unsigned parts = 1; parts <= 7; ++parts) {
    const CID id =
        qv::MakeDeviceID(parts & 4 ? std::optional<uint64_t>(record.serial) : std::nullopt,
                         parts & 2 ? std::optional<uint64_t>(record.size) : std::nullopt,
                         parts & 1 ? std::optional<std::string_view>(record.label) : std::nullopt);
    if (id != CID()) m_DeviceMounts.try_emplace(id, mountPoint);
  }
}

void CDeviceManager::Reread() {
  const std::vector<qv::MountRecord> mounts = m_pSource->ReadMounts();
  // Collected first, because ForgetDrive erases from the map being walked.
  std::vector<std::string> gone;
  for (const auto& [mountPoint, record] : m_Drives) {
    const std::string& known = mountPoint;
    const auto now = std::find_if(mounts.begin(), mounts.end(),
                                  [&known](const qv::MountRecord& m) { return m.mountPoint == known; });
    if (now == mounts.end() || !SameVolume(now->drive, record)) gone.push_back(mountPoint);
  }
  for (const std::string& mountPoint : gone) ForgetDrive(mountPoint);
  for (qv::MountRecord mount : mounts)
    if (!m_Drives.contains(mount.mountPoint)) {
      // Records that are kept retain their origin. New ones count as on demand, so that a later
      // arrival notice for them is still announced.
      mount.drive.origin = qv::DriveOrigin::OnDemand;
      StoreDrive(mount.mountPoint, mount.drive);
    }
}

const qv::DriveRecord* CDeviceManager::FindDrive(std::string_view mountPoint) {
  // The pointer is good only until the record is forgotten or stored anew, which Reread may do.
  const auto known = m_Drives.find(mountPoint);
  return known != m_Drives.end() ? &known->second : nullptr;
}

bool CDeviceManager::CheckDrive(std::string_view mountPoint) {
  return FindDrive(mountPoint) || RecordDrive(mountPoint, qv::DriveOrigin::OnDemand) != 0;
}

std::string CDeviceManager::GetDriveLabel(std::string_view mountPoint) {
  const qv::DriveRecord* record = FindDrive(mountPoint);
  return record ? record->label : std::string();
}

std::string CDeviceManager::MountPointOfDevice(const CID& deviceId) {
  if (deviceId == CID()) return {};
  Reread();
  const auto found = m_DeviceMounts.find(deviceId);
  return found != m_DeviceMounts.end() ? found->second : std::string();
}

QV_REGISTER_CLASS(CDeviceManager)

void OnDriveChange(bool arrival, const std::string& mountPoint) {
  CDeviceManager* manager = FindGlobalObject<CDeviceManager>();
  if (!manager) return;
  if (arrival) {
    manager->OnDriveArrival(mountPoint);
    return;
  }
  // Keeps the manager alive while event handlers run. The record is dropped before they are told,
  // and the event fires even if the mount point had no record.
  const CSPtr held(manager);
  manager->ForgetDrive(mountPoint);
  LogDeviceChange(mountPoint, false);
  FireDriveEvent(*manager, M_OnDeviceRemove, mountPoint);
}

void LogDeviceChange(const std::string& mountPoint, bool arrival) {
  qv::AddTraceLine(qv::kTraceActivity,
                   GetLocText1(arrival ? kArrivalText : kRemovalText, mountPoint));
}

namespace {

qv::IDeviceRecords* ApplicationDeviceManager() { return ObtainGlobalObject<CDeviceManager>(); }

// Installs the function rather than an object, so the manager is obtained only when records are
// first asked for.
const bool g_deviceRecordsInstalled = (qv::SetDeviceRecordsSource(&ApplicationDeviceManager), true);

}  // namespace
