// Where the drive manager learns which volumes are mounted where: the system's
// mount table with each volume's identity, or what a test hands it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/locations/DeviceRecords.h"

namespace qv {

struct MountRecord {
  std::string mountPoint;
  DriveRecord drive;
};

class IMountRecordSource {
 public:
  virtual ~IMountRecordSource() = default;
  // Every mount that can hold user files, in mount order, one per mount point.
  virtual std::vector<MountRecord> ReadMounts() = 0;
};

// The mounts of this process. Kernel pseudo file systems are left out; a
// volume is known by the serial its UUID stands for, its total size and its
// label; network mounts have no size, since asking a server that has gone can
// take minutes.
std::unique_ptr<IMountRecordSource> SystemMountRecords();

}  // namespace qv
