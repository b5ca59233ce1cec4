// CDeviceManager: the application-wide drive manager, the global object
// "C_CDeviceManager". It keeps a record of every mount point (the volume's
// serial, size, label, kind and when it was recorded) and a map from device
// IDs to the mount point where that volume is mounted, so that a location
// bound to a volume finds it wherever it is mounted now. Belongs to the
// user-interface thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/MountRecordSource.h"
#include "framework/core/FuncWEvents.h"
#include "storage/locations/DeviceRecords.h"

class CDeviceManager : public CFuncWEvents, public qv::IDeviceRecords {
  QV_DECLARE_CLASS(CDeviceManager, CFuncWEvents)
 public:
  // Over the system's mount table.
  CDeviceManager();
  explicit CDeviceManager(std::unique_ptr<qv::IMountRecordSource> source);
  ~CDeviceManager() override;

  // Records every mount, as present at start-up.
  void PostConstruct() override;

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
  std::map<std::string, qv::DriveRecord, std::less<>> m_Drives;
  std::unordered_map<CID, std::string, CIDHash> m_DeviceMounts;
};
