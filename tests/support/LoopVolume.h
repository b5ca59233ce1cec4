// Volumes in image files, for tests that mount them on loop devices: as root,
// inside RunWithPrivateMounts, so nothing outside the test sees them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

namespace qv::test {

struct LoopImage {
  const char* fileSystem;  // as /proc/filesystems names it: "vfat", "ext2"
  const char* label;
  // The serial of a FAT image ("1234ABCD"), the UUID of an ext2 one.
  const char* identity;
};

// A FAT stick and an ext2 disk, each with the serial its identity gives.
inline constexpr std::pair<LoopImage, uint64_t> kStickImages[] = {
    {{"vfat", "QVSTICK", "1234ABCD"}, 0x1234ABCD},
    {{"ext2", "QVDISK", "01234567-89ab-cdef-0011-223344556677"},
     0x0123456789abcdef ^ 0x0011223344556677},
};
inline void PrintTo(const LoopImage& image, std::ostream* out) { *out << image.fileSystem; }

// Why the image cannot be mounted here; empty when it can be tried.
std::string LoopMountSkipReason(const LoopImage& image);
// An 8 MiB image of the file system with the label and identity.
bool MakeImage(const LoopImage& image, const std::string& file);
bool MountOnLoop(const std::string& file, const std::string& folder);
bool Unmount(const std::string& folder);

}  // namespace qv::test
