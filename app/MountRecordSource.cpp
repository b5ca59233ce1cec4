#include "app/MountRecordSource.h"

#include <algorithm>

#include "platform/BlockDevice.h"
#include "platform/MountTable.h"
#include "platform/Volume.h"

namespace qv {
namespace {

DriveRecord RecordOf(const MountEntry& mount) {
  DriveRecord record;
  if (IsNetworkFileSystem(mount.fileSystem)) {
    record.kind = DriveKind::Network;
    return record;
  }
  record.kind = IsRemovableBlockDevice(mount.source) ? DriveKind::Removable : DriveKind::Fixed;
  if (VolumeIdentity identity; ReadVolumeIdentity(mount.source, identity)) {
    record.label = identity.label;
    record.serial = SerialFromUuid(identity.uuid);
  }
  VolumeSizeOf(mount.mountPoint, record.size);
  return record;
}

class SystemMounts final : public IMountRecordSource {
 public:
  std::vector<MountRecord> ReadMounts() override {
    std::vector<MountEntry> table;
    std::vector<MountRecord> mounts;
    if (ReadMountTable(table) != S_OK) return mounts;
    for (size_t i = 0; i < table.size(); ++i) {
      const MountEntry& mount = table[i];
      if (IsPseudoFileSystem(mount.fileSystem) || HiddenByLaterMount(table, i)) continue;
      mounts.push_back(MountRecord{mount.mountPoint, RecordOf(mount)});
    }
    return mounts;
  }

 private:
  static bool HiddenByLaterMount(const std::vector<MountEntry>& table, size_t index) {
    return std::any_of(
        table.begin() + static_cast<std::ptrdiff_t>(index) + 1, table.end(),
        [&](const MountEntry& later) { return later.mountPoint == table[index].mountPoint; });
  }
};

}  // namespace

std::unique_ptr<IMountRecordSource> SystemMountRecords() {
  return std::make_unique<SystemMounts>();
}

}  // namespace qv
