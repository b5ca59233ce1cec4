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

// The image mounted on a loop device of its own while the object lives: on
// every way out it is unmounted and the device detached. The device clears
// itself once unmounted, so even a test process that dies leaves none behind.
class LoopMount {
 public:
  LoopMount(const LoopImage& image, const std::string& file, const std::string& folder);
  ~LoopMount();
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  bool IsMounted() const { return mounted_; }
  // Takes the volume away before the end, as a user pulling the stick; true
  // when it went.
  bool Unmount();

 private:
  std::string folder_;
  int device_ = -1;
  bool mounted_ = false;
};

}  // namespace qv::test
