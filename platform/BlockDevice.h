// What identifies the file system on a block device, and whether the device
// can be taken away.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct VolumeIdentity {
  std::string label;
  std::string uuid;
};

// The label and UUID of the file system on the device, probed through libblkid;
// where this user may not read the device, taken from udev's links in
// /dev/disk/by-label and /dev/disk/by-uuid. False when `device` is no block
// device or shows neither.
bool ReadVolumeIdentity(const std::string& device, VolumeIdentity& identity);

// The volume serial a UUID stands for: the 32-bit serial of a FAT or exFAT
// UUID ("XXXX-XXXX"), the 64-bit serial of an NTFS one (16 digits), and for
// longer UUIDs their two halves combined by exclusive or. 0 for a text with no
// hexadecimal digit.
uint64_t SerialFromUuid(std::string_view uuid);

// Whether the disk that holds the device reports itself removable
// (/sys/block/<disk>/removable).
bool IsRemovableBlockDevice(const std::string& device);

}  // namespace qv
