#include "platform/BlockDevice.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <libudev.h>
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
  if (blkid_do_safeprobe(probe.get()) != 0) return false;
  const char* value = nullptr;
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

// udev writes the bytes of a label that a name cannot hold as "\xNN".
std::string UnescapedUdevText(std::string_view text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
      plain += static_cast<char>(HexDigit(text[i + 2]) << 4 | HexDigit(text[i + 3]));
      i += 3;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// The device's entry in the udev database; empty without one.
class UdevDevice {
 public:
  explicit UdevDevice(dev_t number) : udev_(udev_new()) {
    if (udev_) device_ = udev_device_new_from_devnum(udev_, 'b', number);
  }
  ~UdevDevice() {
    if (device_) udev_device_unref(device_);
    if (udev_) udev_unref(udev_);
  }
  UdevDevice(const UdevDevice&) = delete;
  UdevDevice& operator=(const UdevDevice&) = delete;

  std::string Property(const char* name) const {
    const char* value = device_ ? udev_device_get_property_value(device_, name) : nullptr;
    return value ? value : "";
  }
  bool HasParentOn(const char* subsystem) const {
    return device_ && udev_device_get_parent_with_subsystem_devtype(device_, subsystem, nullptr);
  }

 private:
  udev* udev_;
  udev_device* device_ = nullptr;
};

uint64_t HexValue(std::string_view digits) {
  uint64_t value = 0;
  for (const char c : digits) value = value << 4 | static_cast<uint64_t>(HexDigit(c));
  return value;
}

}  // namespace

bool ReadVolumeIdentity(const std::string& device, VolumeIdentity& identity) {
  identity = VolumeIdentity{};
  dev_t number = 0;
  if (!IsBlockDevice(device, &number)) return false;
  if (access(device.c_str(), R_OK) == 0) return ProbeIdentity(device, identity);
  const UdevDevice known(number);
  identity.label = UnescapedUdevText(known.Property("ID_FS_LABEL_ENC"));
  identity.uuid = known.Property("ID_FS_UUID");
  return !identity.label.empty() || !identity.uuid.empty();
}

uint64_t SerialFromUuid(std::string_view uuid) {
  std::string digits;
  for (const char c : uuid)
    if (HexDigit(c) >= 0) digits += c;
  if (digits.size() <= 16) return HexValue(digits);
  const size_t half = digits.size() / 2;
  return HexValue(std::string_view(digits).substr(0, std::min<size_t>(half, 16))) ^
         HexValue(std::string_view(digits).substr(half, 16));
}

bool IsRemovableBlockDevice(const std::string& device) {
  dev_t number = 0;
  if (!IsBlockDevice(device, &number)) return false;
  std::error_code error;
  std::filesystem::path node = std::filesystem::canonical(
      Format("/sys/dev/block/%u:%u", major(number), minor(number)), error);
  if (error) return false;
  // A partition's flag is its disk's.
  if (std::filesystem::exists(node / "partition", error)) node = node.parent_path();
  std::ifstream flag(node / "removable");
  char value = '0';
  if (flag.get(value) && value == '1') return true;
  // Card readers and USB disks often call themselves fixed.
  const UdevDevice known(number);
  return known.HasParentOn("usb") || known.HasParentOn("mmc");
}

}  // namespace qv
