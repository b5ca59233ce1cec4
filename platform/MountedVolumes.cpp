/*
 * Turns the mount table into volume descriptions: the table is read, cut down to user mounts, and
 * each one is then looked up by its source and mount point.
 */
#include "platform/MountedVolumes.h"

#include "platform/BlockDevice.h"
#include "platform/MountTable.h"
#include "platform/Volume.h"

namespace qv {
namespace {

MountedVolume VolumeOf(const MountEntry& mount) {
  MountedVolume volume;
  volume.mountPoint = mount.mountPoint;
  if (IsNetworkFileSystem(mount.fileSystem)) {
    volume.network = true;
    return volume;
  }
  volume.removable = IsRemovableBlockDevice(mount.source);
  // Without a readable identity the volume still counts, with an empty label and serial 0.
  if (VolumeIdentity identity; ReadVolumeIdentity(mount.source, identity)) {
    volume.label = identity.label;
    volume.serial = SerialFromUuid(identity.uuid);
  }
  VolumeSizeOf(mount.mountPoint, volume.size);
  return volume;
}

}  // namespace

std::vector<MountedVolume> ReadMountedVolumes(const char* mountInfoFile) {
  std::vector<MountEntry> table;
  std::vector<MountedVolume> volumes;
  // To the caller an unreadable table looks like no volumes.
  if (ReadMountTable(table, mountInfoFile) != S_OK) return volumes;
  for (const MountEntry& mount : UserMounts(table)) volumes.push_back(VolumeOf(mount));
  return volumes;
}

}  // namespace qv
