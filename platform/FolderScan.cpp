/*
 * Turns file status into FindData records, for one path (DescribePath) or for a folder's entries
 * one at a time (FolderScan). Both take the status of a link itself, ask the file system's hidden
 * store about anything that is not a link, and fill the record through FillFindData. A scan needs
 * Open before Next; entries it cannot list are noted in skipped_ and passed over.
 */
#include "platform/FolderScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ErrorCodes.h"
#include "platform/FileTime.h"
#include "platform/HiddenAttribute.h"
#include "platform/LongPaths.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/XmlCharacters.h"

namespace qv {
namespace {

// Times before 1601 would be negative and become 0. One second and 250 ns after the Unix epoch
// give 10,000,002 ticks on top of kUnixEpochAsFileTime.
uint64_t FileTimeOf(const struct timespec& time) {
  const int64_t ticks = (static_cast<int64_t>(time.tv_sec) * 10'000'000) + time.tv_nsec / 100;
  const int64_t fileTime = ticks + static_cast<int64_t>(kUnixEpochAsFileTime);
  return fileTime < 0 ? 0 : static_cast<uint64_t>(fileTime);
}

bool IsListable(const struct stat& info) {
  return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode);
}

// Meant for entries IsListable refused, so what is neither FIFO nor socket is a character or block
// device.
const char* KindText(const struct stat& info) {
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "a device";
}

}  // namespace

void FillFindData(const struct stat& info, std::string name, bool hidden, FindData& found) {
  // A link's size is the length of its target text; folders count as 0.
  const uint64_t size =
      S_ISREG(info.st_mode) || S_ISLNK(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
  found.dwFileAttributes = AttributeWordOf(info.st_mode);
  // Normal stands only when no other attribute is set, so it goes when hidden is added.
  if (hidden)
    found.dwFileAttributes =
        (found.dwFileAttributes & ~kFileAttributeNormal) | kFileAttributeHidden;
  // struct stat holds no creation time, so 0 stands for unknown.
  found.ftCreationTime = 0;
  found.ftLastAccessTime = FileTimeOf(info.st_atim);
  found.ftLastWriteTime = FileTimeOf(info.st_mtim);
  found.ftChangeTime = FileTimeOf(info.st_ctim);
  found.nFileIndex = static_cast<uint64_t>(info.st_ino);
  found.nFileSizeHigh = static_cast<uint32_t>(size >> 32);
  found.nFileSizeLow = static_cast<uint32_t>(size);
  found.cFileName = std::move(name);
}

// A file of mode 0444 gives 0x1 and a folder of mode 0755 gives 0x10; a file of mode 0644 sets no
// bit and gives 0x80. A link's own permission bits say nothing about access, so they are not
// looked at.
uint32_t AttributeWordOf(uint32_t mode) {
  uint32_t word = 0;
  if (S_ISDIR(mode)) word |= kFileAttributeDirectory;
  if (S_ISLNK(mode)) word |= kFileAttributeReparsePoint;
  if (!S_ISLNK(mode) && (mode & S_IWUSR) == 0) word |= kFileAttributeReadOnly;
  return word ? word : kFileAttributeNormal;
}

HRESULT DescribePath(const std::string& path, FindData& found) {
  struct stat info {};
  if (longpath::Lstat(path, info) != 0) return HResultFromErrno(errno);
  if (!IsListable(info)) return HResultFromWin32(kWin32NotSupported);
  const PathParts parts = SplitPath(path);
  const std::string name = path == "/" ? path : parts.name;
  bool hidden = false;
  // The hidden attribute is looked up by name in the parent folder, and the root has no such
  // entry.
  if (!S_ISLNK(info.st_mode) && path != "/") {
    const std::string parent = parts.parent.empty() ? "." : parts.parent;
    // Every copied file is described once more: its folder is opened only on
    // a file system that keeps the attribute.
    const int folder = MayKeepHiddenAttribute(parent)
                           ? longpath::Open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : -1;
    // A parent that cannot be opened leaves the entry not hidden; it does not fail the call.
    if (folder >= 0) {
      hidden = IsHiddenEntry(HiddenStoreOf(folder), folder, name);
      close(folder);
    }
  }
  FillFindData(info, name, hidden, found);
  return S_OK;
}

FolderScan::~FolderScan() {
  if (folder_) closedir(folder_);
}

HRESULT FolderScan::Open(const std::string& folder) {
  const int fd = longpath::Open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A link refused by O_NOFOLLOW is reported like anything else that is not a folder.
  if (fd < 0) return HResultFromErrno(errno == ELOOP ? ENOTDIR : errno);
  // Asked once here and reused by Next for every entry.
  hiddenStore_ = HiddenStoreOf(fd);
  // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
  folder_ = fdopendir(fd);
  if (!folder_) {
    const int error = errno;
    close(fd);
    return HResultFromErrno(error);
  }
  return S_OK;
}

HRESULT FolderScan::Next(FindData& found) {
  if (!folder_) return E_FAIL;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder_);
    // errno was cleared before readdir, so a null entry with errno 0 is the end of the folder.
    if (!entry) return errno ? HResultFromErrno(errno) : S_FALSE;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // The status comes before the name checks, so an entry that has vanished is not noted as
    // skipped.
    if (fstatat(dirfd(folder_), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since it was listed
      return HResultFromErrno(errno);
    }
    // Checked first, so the character check below gets valid UTF-8.
    if (!IsValidUtf8(name)) {
      skipped_.push_back(PrintableText(name) + ": the name is not valid UTF-8");
      continue;
    }
    if (!XmlCharacterProblem(name).empty()) {
      skipped_.push_back(PrintableText(name) +
                         ": the name holds a control character, which the state cannot record");
      continue;
    }
    if (!IsListable(info)) {
      skipped_.push_back(PrintableText(name) + ": " + KindText(info) + " is no file or folder");
      continue;
    }
    const bool hidden =
        !S_ISLNK(info.st_mode) && IsHiddenEntry(hiddenStore_, dirfd(folder_), entry->d_name);
    FillFindData(info, std::string(name), hidden, found);
    return S_OK;
  }
}

}  // namespace qv
