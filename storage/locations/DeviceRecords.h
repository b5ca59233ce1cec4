// The drive manager as the location legs see it: a record per mount point of
// the volume mounted there, and where a volume is mounted now. The
// application installs its drive manager when the library loads; without one
// the legs that need it fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/CID.h"

namespace qv {

// How the volume at a mount point is reached.
enum class DriveKind : uint32_t { Fixed = 1, Removable = 2, Network = 3 };
// When a mount point was last recorded: present when the application started,
// attached while it runs, or looked at on request.
enum class DriveOrigin : uint32_t { StartUp = 0, Arrival = 1, OnDemand = 2 };

struct DriveRecord {
  uint64_t serial = 0;
  uint64_t size = 0;
  std::string label;
  DriveKind kind = DriveKind::Fixed;
  DriveOrigin origin = DriveOrigin::StartUp;
};

class IDeviceRecords {
 public:
  virtual ~IDeviceRecords() = default;
  // The record of the mount point, or null; reads nothing. Valid until the
  // records change.
  virtual const DriveRecord* FindDrive(std::string_view mountPoint) = 0;
  // True when the mount point has a record, or has one after it was read now.
  virtual bool CheckDrive(std::string_view mountPoint) = 0;
  // The recorded label; empty without a record.
  virtual std::string GetDriveLabel(std::string_view mountPoint) = 0;
  // The mount point where the volume of the device ID is mounted now, read
  // from the mount table afresh; empty when it is not mounted.
  virtual std::string MountPointOfDevice(const CID& deviceId) = 0;
};

using DeviceRecordsSource = IDeviceRecords* (*)();
// Answers the source installed before.
DeviceRecordsSource SetDeviceRecordsSource(DeviceRecordsSource source);
// The drive manager; null when there is none.
IDeviceRecords* DeviceRecords();

// The key of the label's text (16 zero bytes without a label or with an empty
// one), the serial added to its first 64-bit half and the size to its second.
CID MakeDeviceID(std::optional<uint64_t> serial, std::optional<uint64_t> size,
                 std::optional<std::string_view> label);

// The recorded mount point that holds the absolute path: the longest one that
// is the path or a prefix of it ending at a "/"; empty when none is.
std::string MountOfPath(IDeviceRecords& records, std::string_view path);

}  // namespace qv
