/*
 * Finds an entry's hidden attribute in two steps: the folder's file system type picks a
 * HiddenStore, and that store decides whether an ioctl or an extended attribute is read. A caller
 * gets the store once per folder from HiddenStoreOf and passes it to IsHiddenEntry with the same
 * descriptor. An entry that cannot be read counts as not hidden.
 */
#include "platform/HiddenAttribute.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>

namespace qv {
namespace {

// The same bit serves the FAT attributes and both extended attribute words: 0x22 & 0x2 is 2,
// hidden, while 0x20 & 0x2 is 0.
constexpr uint32_t kHiddenBit = 0x2;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kFuseMagic = 0x65735546;  // ntfs-3g runs on FUSE
constexpr long kCifsMagic = static_cast<long>(0xFF534D42u);
constexpr long kSmb2Magic = static_cast<long>(0xFE534D42u);

// The entry through its folder's descriptor, so no path length limit applies.
std::string EntryPath(int folderFd, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
}

bool FatHidden(int folderFd, const std::string& name) {
  // O_NOFOLLOW makes the open fail on a symbolic link, which then counts as not hidden instead of
  // answering for its target.
  const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  uint32_t attributes = 0;
  const bool read = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0;
  close(fd);
  return read && (attributes & kHiddenBit) != 0;
}

// The attribute word under the first of the names the file system answers.
bool WordHidden(int folderFd, const std::string& name,
                std::initializer_list<const char*> attributeNames) {
  const std::string path = EntryPath(folderFd, name);
  for (const char* attribute : attributeNames) {
    uint32_t word = 0;
    // Only a value of exactly four bytes counts; an error (-1) or another size moves on to the
    // next name.
    if (lgetxattr(path.c_str(), attribute, &word, sizeof word) == sizeof word)
      return (word & kHiddenBit) != 0;
  }
  return false;
}

HiddenStore StoreOfFileSystem(const struct statfs& info) {
  switch (static_cast<long>(info.f_type)) {
    case MSDOS_SUPER_MAGIC:
      return HiddenStore::kFatAttributes;
    case kNtfs3Magic:
    case kFuseMagic:
      return HiddenStore::kNtfsAttributes;
    case kCifsMagic:
    case kSmb2Magic:
      return HiddenStore::kSmbAttributes;
    default:
      return HiddenStore::kNone;
  }
}

}  // namespace

HiddenStore HiddenStoreOf(int folderFd) {
  struct statfs info {};
  return fstatfs(folderFd, &info) == 0 ? StoreOfFileSystem(info) : HiddenStore::kNone;
}

bool MayKeepHiddenAttribute(const std::string& folder) {
  struct statfs info {};
  // A failed statfs answers true here, whereas HiddenStoreOf turns a failure into kNone.
  return statfs(folder.c_str(), &info) != 0 || StoreOfFileSystem(info) != HiddenStore::kNone;
}

bool IsHiddenEntry(HiddenStore store, int folderFd, const std::string& name) {
  switch (store) {
    case HiddenStore::kFatAttributes:
      return FatHidden(folderFd, name);
    case HiddenStore::kNtfsAttributes:
      // The kernel driver and ntfs-3g both give the word in host order here.
      return WordHidden(folderFd, name, {"system.ntfs_attrib"});
    case HiddenStore::kSmbAttributes:
      return WordHidden(folderFd, name, {"user.cifs.dosattrib"});
    case HiddenStore::kNone:
      break;
  }
  return false;
}

}  // namespace qv
