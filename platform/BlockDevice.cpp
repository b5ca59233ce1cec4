/*
 * Finds a volume's label and UUID, turns a UUID into a serial number, and tells whether the disk
 * is removable. A device the user may read is probed with libblkid; otherwise the udev links that
 * resolve to the same device node supply the names. The removable flag comes from sysfs, reached
 * through the device's major and minor numbers. Missing or unreadable information ends in false or
 * empty strings rather than an error code.
 */
#include "platform/BlockDevice.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/Format.h"

namespace qv {
namespace {

struct ProbeDeleter {
  void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};

bool IsBlockDevice(const std::string& device, dev_t* number = nullptr) {
  struct stat info {};
  if (stat(device.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return false;
  if (number) *number = info.st_rdev;
  return true;
}

bool ProbeIdentity(const std::string& device, VolumeIdentity& identity) {
  std::unique_ptr<blkid_struct_probe, ProbeDeleter> probe(
      blkid_new_probe_from_filename(device.c_str()));
  if (!probe) return false;
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID);
  // Nonzero also covers a device where nothing was found or where several file systems match, so
  // an ambiguous result gives no identity.
  if (blkid_do_safeprobe(probe.get()) != 0) return false;
  const char* value = nullptr;
  // The value belongs to the probe and dies with it, so it is copied into the string while the
  // probe is alive. A missing label or UUID leaves its field empty.
  if (blkid_probe_lookup_value(probe.get(), "LABEL", &value, nullptr) == 0) identity.label = value;
  if (blkid_probe_lookup_value(probe.get(), "UUID", &value, nullptr) == 0) identity.uuid = value;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// udev writes the bytes of a link name that a path cannot hold as "\xNN".
std::string UnescapedLinkName(std::string_view name) {
  std::string text;
  for (size_t i = 0; i < name.size(); ++i) {
    // "My\x20Disk" becomes "My Disk": the digits 2 and 0 give 2 << 4 | 0 = 0x20. A backslash
    // without "x" and two hexadecimal digits after it is kept as it stands.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        HexDigit(name[i + 2]) >= 0 && HexDigit(name[i + 3]) >= 0) {
      text += static_cast<char>(HexDigit(name[i + 2]) << 4 | HexDigit(name[i + 3]));
      i += 3;
    } else {
      text += name[i];
    }
  }
  return text;
}

// The name of the link in the folder that leads to the device; empty when none does.
std::string LinkNameFor(const char* folder, const std::string& device) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(device, error);
  if (error) return {};
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code linkError;
    // Both sides are fully resolved, so a relative link and a device given through another link
    // still compare equal. A dangling link is skipped and does not end the search.
    if (std::filesystem::canonical(entry.path(), linkError) == target && !linkError)
      return UnescapedLinkName(entry.path().filename().string());
  }
  return {};
}

uint64_t HexValue(std::string_view digits) {
  uint64_t value = 0;
  // Takes only hexadecimal digits, since HexDigit's -1 would set every bit, and at most 16 of
  // them, since earlier ones would be shifted out.
  for (const char c : digits) value = value << 4 | static_cast<uint64_t>(HexDigit(c));
  return value;
}

}  // namespace

bool ReadVolumeIdentity(const std::string& device, VolumeIdentity& identity) {
  identity = VolumeIdentity{};
  if (!IsBlockDevice(device)) return false;
  // Read access alone picks the route: when a readable device cannot be probed, the udev links are
  // not tried.
  if (access(device.c_str(), R_OK) == 0) return ProbeIdentity(device, identity);
  identity.label = LinkNameFor("/dev/disk/by-label", device);
  identity.uuid = LinkNameFor("/dev/disk/by-uuid", device);
  return !identity.label.empty() || !identity.uuid.empty();
}

uint64_t SerialFromUuid(std::string_view uuid) {
  std::string digits;
  for (const char c : uuid)
    if (HexDigit(c) >= 0) digits += c;
  // "1234-ABCD" gives 0x1234ABCD. A UUID of 32 digits is split into two runs of 16 that are
  // combined below; beyond 32 digits, each half counts only with its first 16.
  if (digits.size() <= 16) return HexValue(digits);
  const size_t half = digits.size() / 2;
  return HexValue(std::string_view(digits).substr(0, std::min<size_t>(half, 16))) ^
         HexValue(std::string_view(digits).substr(half, 16));
}

bool IsRemovableBlockDevice(const std::string& device) {
  dev_t number = 0;
  if (!IsBlockDevice(device, &number)) return false;
  std::error_code error;
  // The entry is a link, for example from 8:1 to a folder ending in sda/sda1. It has to be
  // resolved first, so that the parent folder is the disk's.
  std::filesystem::path node = std::filesystem::canonical(
      Format("/sys/dev/block/%u:%u", major(number), minor(number)), error);
  if (error) return false;
  // A partition's flag is its disk's.
  if (std::filesystem::exists(node / "partition", error)) node = node.parent_path();
  std::ifstream flag(node / "removable");
  // If the flag file is missing or empty, get fails and the device counts as not removable.
  char value = '0';
  return flag.get(value) && value == '1';
}

}  // namespace qv
