/*
 * Writes a file's new content under a random hidden name in the target's folder and renames it
 * over the target once it is on disk. A writer goes through Open, Write and Commit in that order,
 * once per object. Any failure passes through Fail, which keeps the first error and, before the
 * rename, removes the temporary file; the destructor does the same for a writer that was never
 * committed. RemoveLeftTemporaries recognises the same name pattern to clear up after processes
 * that died midway.
 */
#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/Folders.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "platform/LongPaths.h"
#include "platform/Paths.h"

namespace qv {
namespace {

constexpr int kCreateAttempts = 16;
// Leaves room for the dot, the random part and ".tmp" within NAME_MAX.
constexpr size_t kMaxNameStem = 200;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr size_t kRandomDigits = 16;

// The target's folder with its slash, and the start of its temporary files'
// names: "." and the target's name, cut on a character boundary when long.
std::pair<std::string, std::string> TempPrefixFor(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = path.substr(folder.size());
  if (name.size() > kMaxNameStem) {
    // `name[cut]` is the first byte dropped. If a three-byte character fills bytes 199 to 201,
    // byte 200 is a continuation byte, so the cut moves back to 199 and the whole character goes.
    size_t cut = kMaxNameStem;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return {folder, "." + name + "."};
}

// ".<name>.<16 hex digits>.tmp" in the target's folder.
std::string TempPathFor(const std::string& path) {
  const auto [folder, prefix] = TempPrefixFor(path);
  return Format("%s%s%016llx.tmp", folder.c_str(), prefix.c_str(),
                static_cast<unsigned long long>(NewRandomWord()));
}

bool IsTempNameWith(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kSuffix = ".tmp";
  // The exact length is checked first, so the substr calls below stay in range. For a target "a"
  // the prefix ".a." gives 3 + 16 + 4 = 23 characters.
  if (name.size() != prefix.size() + kRandomDigits + kSuffix.size() ||
      name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix)
    return false;
  const std::string_view digits = name.substr(prefix.size(), kRandomDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

AtomicFile::AtomicFile(std::string path, unsigned mode)
    : folderFd_(AT_FDCWD), path_(std::move(path)), mode_(mode) {}

AtomicFile::AtomicFile(int folderFd, std::string name, unsigned mode)
    : folderFd_(folderFd), path_(std::move(name)), mode_(mode) {}

AtomicFile::~AtomicFile() {
  if (!committed_) Discard();
}

bool AtomicFile::Open() {
  // An object opens once. Calling Open again while the temporary file is being written fails and
  // also discards that file.
  if (fd_ >= 0 || committed_ || errorCode_) return Fail("open", EINVAL);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    tempPath_ = TempPathFor(path_);
    // O_EXCL makes a taken name fail with EEXIST instead of opening someone else's file; only that
    // error is worth another random name.
    fd_ = openat(folderFd_, tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 mode_);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  const int error = errno;
  // This object did not create a file of that name, so the name is cleared before Fail runs;
  // otherwise Discard would unlink a file that may belong to another writer.
  tempPath_.clear();
  return Fail("create a temporary file for", error);
}

bool AtomicFile::Write(const char* data, size_t size) {
  if (fd_ < 0 || errorCode_) return Fail("write", EBADF);
  while (size > 0) {
    const ssize_t written = write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Fail("write", errno);
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool AtomicFile::Commit(FolderFlush folder) {
  if (fd_ < 0 || errorCode_) return Fail("commit", EBADF);
  // The content has to reach the disk before the rename, or a power cut could leave the target's
  // name on an incomplete file.
  if (fsync(fd_) != 0) return Fail("flush", errno);
  const int fd = fd_;
  // Cleared before close, so that Discard does not close the same descriptor number again when
  // close reports an error.
  fd_ = -1;
  if (close(fd) != 0) return Fail("close", errno);
  if (renameat(folderFd_, tempPath_.c_str(), folderFd_, path_.c_str()) != 0)
    return Fail("replace", errno);
  // From here on Fail no longer discards anything. A false result from the folder flush below
  // therefore comes with the new content already in place.
  committed_ = true;
  if (folder == FolderFlush::Skip) return true;
  // The rename lasts only once the folder is on disk too; some file systems
  // cannot flush a folder (EINVAL), which is no failure of the write. A
  // folder handle made only to reach names (O_PATH) is opened for the flush.
  int folderFd = folderFd_ != AT_FDCWD
                     ? folderFd_
                     : open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd == folderFd_ && (fcntl(folderFd_, F_GETFL) & O_PATH) != 0)
    folderFd = openat(folderFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return Fail("open the folder of", errno);
  const bool flushed = fsync(folderFd) == 0 || errno == EINVAL;
  // Saved before the close below, which may change errno.
  const int error = errno;
  if (folderFd != folderFd_) close(folderFd);
  return flushed || Fail("flush the folder of", error);
}

bool AtomicFile::Fail(const char* what, int error) {
  // Later calls on a failed file arrive here with EBADF. If Write ran out of space, a following
  // Commit still leaves the out-of-space error to be read.
  if (!errorCode_) {
    errorCode_ = Win32ErrorFromErrno(error);
    errorText_ = Format("cannot %s %s: %s", what, path_.c_str(), strerror(error));
  }
  if (!committed_) Discard();
  return false;
}

// Can run more than once, since both members are reset. The descriptor and the name are handled
// apart because Commit gives up the descriptor before the rename, while the temporary file still
// exists.
void AtomicFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) unlinkat(folderFd_, tempPath_.c_str(), 0);
  tempPath_.clear();
}

void RemoveLeftTemporaries(const std::string& path) {
  const auto [folder, prefix] = TempPrefixFor(path);
  const int folderFd =
      longpath::Open(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return;
  // On success the listing owns `folderFd` and closedir closes it; only when this fails is it
  // closed by hand.
  DIR* listing = fdopendir(folderFd);
  if (!listing) {
    close(folderFd);
    return;
  }
  // Names are collected first and removed after the loop, because POSIX does not specify what
  // readdir returns for entries removed during a listing.
  std::vector<std::string> left;
  while (const dirent* entry = readdir(listing))
    if (IsTempNameWith(entry->d_name, prefix)) left.emplace_back(entry->d_name);
  for (const std::string& name : left) unlinkat(dirfd(listing), name.c_str(), 0);
  closedir(listing);
}

HRESULT WriteWholeFile(const std::string& path, std::string_view content, unsigned mode) {
  if (const HRESULT hr = MakeParentFolder(kPathSeparator, path); hr != S_OK) return hr;
  AtomicFile file(path, mode);
  if (file.Open() && file.Write(content.data(), content.size()) && file.Commit()) return S_OK;
  return file.ErrorCode() != 0 ? HResultFromWin32(file.ErrorCode()) : E_FAIL;
}

}  // namespace qv
