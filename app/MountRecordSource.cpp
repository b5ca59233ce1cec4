/*
 * Copies the platform's list of mounted volumes into mount records, keeping its order and reading
 * the list afresh on each call.
 */
#include "app/MountRecordSource.h"

#include "platform/MountedVolumes.h"

namespace qv {
namespace {

DriveRecord RecordOf(const MountedVolume& volume) {
  DriveRecord record;
  // Network is tested first, so a volume flagged both network and removable becomes Network; one
  // with neither flag is Fixed.
  record.kind = volume.network     ? DriveKind::Network
                : volume.removable ? DriveKind::Removable
                                   : DriveKind::Fixed;
  record.label = volume.label;
  record.serial = volume.serial;
  record.size = volume.size;
  return record;
}

class SystemMounts final : public IMountRecordSource {
 public:
  std::vector<MountRecord> ReadMounts() override {
    std::vector<MountRecord> mounts;
    for (const MountedVolume& volume : ReadMountedVolumes())
      mounts.push_back(MountRecord{volume.mountPoint, RecordOf(volume)});
    return mounts;
  }
};

}  // namespace

std::unique_ptr<IMountRecordSource> SystemMountRecords() {
  return std::make_unique<SystemMounts>();
}

}  // namespace qv
