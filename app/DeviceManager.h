// CDeviceManager: the application-wide drive manager, the global object
// "C_CDeviceManager". It keeps a record of every mount point (the volume's
// serial, size, label, kind and when it was recorded) and a map from device
// IDs to the mount point where that volume is mounted, so that a location
// bound to a volume finds it wherever it is mounted now. A mount point stands
// for a drive letter: once its drive notifications run, every mount and
// unmount becomes message 0x8003 to the main window, whose handler tells the
// manager (OnDriveChange), which fires "M_OnDeviceArrival" and
// "M_OnDeviceRemove" with "PR_Def" = the mount point. Belongs to the
// user-interface thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/MountRecordSource.h"
#include "framework/core/FuncWEvents.h"
#include "platform/MountMonitor.h"
#include "platform/MountTable.h"
#include "storage/locations/DeviceRecords.h"

inline constexpr CID M_OnDeviceArrival("M_OnDeviceArrival");
inline constexpr CID M_OnDeviceRemove("M_OnDeviceRemove");

class CDeviceManager : public CFuncWEvents, public qv::IDeviceRecords {
  QV_DECLARE_CLASS(CDeviceManager, CFuncWEvents)
 public:
  // Over the system's mount table.
  CDeviceManager();
  explicit CDeviceManager(std::unique_ptr<qv::IMountRecordSource> source);
  ~CDeviceManager() override;

  // Records every mount, as present at start-up.
  void PostConstruct() override;
  // Stops the drive notifications.
  void UnregisterObjectID() override;

  // Watches the mount table from the message loop's wait set; true when it
  // runs (already or now).
  bool StartDriveNotifications();
  void StopDriveNotifications();
  bool HasDriveNotifications() const { return m_Monitor.IsOpen(); }
  // The mount table changed: a notification per mount point that went or came.
  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);

  // A mount appeared: recorded as attached now, logged, and "M_OnDeviceArrival"
  // fired. A mount point recorded before is left alone, unless it was only
  // looked at on request since start-up (it came while nobody was told).
  void OnDriveArrival(const std::string& mountPoint);

  // 1 when the mount point is recorded: a known one again with the new origin,
  // another one read from the mount table now; 0 when it is not mounted.
  int RecordDrive(std::string_view mountPoint, qv::DriveOrigin origin);
  void ForgetDrive(std::string_view mountPoint);

  const qv::DriveRecord* FindDrive(std::string_view mountPoint) override;
  bool CheckDrive(std::string_view mountPoint) override;
  std::string GetDriveLabel(std::string_view mountPoint) override;
  // Reads the mount table again first: volumes come and go.
  std::string MountPointOfDevice(const CID& deviceId) override;

 private:
  // Replaces the record, then maps the device ID of every combination of
  // serial, size and label to the mount point, unless a mount recorded before
  // already holds that ID. A volume with no serial, size or label gives the
  // all-zero ID, which stands for no volume and is never mapped.
  void StoreDrive(const std::string& mountPoint, const qv::DriveRecord& record);
  void MapDeviceIDs(const std::string& mountPoint, const qv::DriveRecord& record);
  void Reread();

  std::unique_ptr<qv::IMountRecordSource> m_pSource;
  qv::MountMonitor m_Monitor;
  std::vector<qv::MountEntry> m_NotifiedMounts;  // the table the last notifications left
  std::map<std::string, qv::DriveRecord, std::less<>> m_Drives;
  std::unordered_map<CID, std::string, CIDHash> m_DeviceMounts;
};

// The main window's handler of a drive notification: an arrival goes to the
// manager; a removal forgets the mount point, is logged and fires
// "M_OnDeviceRemove", also for a mount point without a record.
void OnDriveChange(bool arrival, const std::string& mountPoint);

// The trace line of a drive that came or went.
void LogDeviceChange(const std::string& mountPoint, bool arrival);
