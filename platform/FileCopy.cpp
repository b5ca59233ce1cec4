#include "platform/FileCopy.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/LongPaths.h"

namespace qv {
namespace {

constexpr Win32Code kWin32RequestAborted = 1235;
constexpr size_t kChunk = 1 << 20;

std::atomic<FileCopyWriteHook> g_writeHook{nullptr};

HRESULT Win32Result(Win32Code code) { return HResultFromWin32(code); }

int InjectedFailure(uint64_t offset, uint64_t length) {
  const FileCopyWriteHook hook = g_writeHook.load();
  return hook ? hook(offset, length) : 0;
}

bool SameContentState(const struct stat& before, const struct stat& after) {
  return before.st_ino == after.st_ino && before.st_dev == after.st_dev &&
         before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
         before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// Counts the bytes of one copy and tells its progress.
class ProgressCounter {
 public:
  ProgressCounter(const FileCopyOptions& options, uint64_t total)
      : options_(options), total_(total) {}

  // False when the progress asks to stop.
  bool Add(uint64_t bytes) {
    done_ += bytes;
    if (!options_.progress) return true;
    if (done_ != total_ && done_ - lastReported_ <= options_.progressStep) return true;
    lastReported_ = done_;
    return !options_.progress->OnCopyProgress(total_, done_);
  }
  bool Finish() { return done_ == total_ || Add(total_ - done_); }

 private:
  const FileCopyOptions& options_;
  uint64_t total_;
  uint64_t done_ = 0;
  uint64_t lastReported_ = 0;
};

// Copies [offset, end) of the source to the same place in the target.
HRESULT CopyRange(int from, int to, off_t offset, off_t end, ProgressCounter& progress,
                  bool& kernelCopy, std::vector<char>& buffer) {
  while (offset < end) {
    const size_t want = static_cast<size_t>(std::min<off_t>(end - offset, kChunk));
    if (const int injected = InjectedFailure(offset, want)) return HResultFromErrno(injected);
    ssize_t copied = -1;
    if (kernelCopy) {
      off_t in = offset, out = offset;
      copied = copy_file_range(from, &in, to, &out, want, 0);
      if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                         errno == EOPNOTSUPP || errno == EBADF)) {
        kernelCopy = false;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(kChunk);
      copied = pread(from, buffer.data(), want, offset);
      if (copied > 0) {
        for (ssize_t written = 0; written < copied;) {
          const ssize_t n = pwrite(to, buffer.data() + written, copied - written, offset + written);
          if (n < 0) {
            if (errno == EINTR) continue;
            return HResultFromErrno(errno);
          }
          written += n;
        }
      }
    }
    if (copied < 0) {
      if (errno == EINTR) continue;
      return HResultFromErrno(errno);
    }
    // The source ended before its size said: it shrank while being copied.
    if (copied == 0) return Win32Result(kWin32SharingViolation);
    offset += copied;
    if (!progress.Add(static_cast<uint64_t>(copied))) return Win32Result(kWin32RequestAborted);
  }
  return S_OK;
}

// Copies every data extent; what lies between them stays a hole.
HRESULT CopyData(int from, int to, off_t size, ProgressCounter& progress) {
  bool kernelCopy = true;
  std::vector<char> buffer;
  off_t offset = 0;
  while (offset < size) {
    off_t data = lseek(from, offset, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      data = offset;              // the file system knows no holes
    }
    off_t hole = lseek(from, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    if (data > offset && !progress.Add(static_cast<uint64_t>(data - offset)))
      return Win32Result(kWin32RequestAborted);
    const HRESULT hr = CopyRange(from, to, data, hole, progress, kernelCopy, buffer);
    if (hr != S_OK) return hr;
    offset = hole;
  }
  // The target is new: only a hole at the end leaves it short.
  if (offset < size && ftruncate(to, size) != 0) return HResultFromErrno(errno);
  return progress.Finish() ? S_OK : Win32Result(kWin32RequestAborted);
}

HRESULT CopyLink(const std::string& source, const std::string& target, const struct stat& info) {
  std::vector<char> text(static_cast<size_t>(info.st_size) + 2);
  const ssize_t length = longpath::Readlink(source, text.data(), text.size());
  if (length < 0) return HResultFromErrno(errno);
  if (static_cast<size_t>(length) >= text.size()) return Win32Result(kWin32SharingViolation);
  text[static_cast<size_t>(length)] = '\0';
  if (longpath::Symlink(text.data(), target) != 0) return HResultFromErrno(errno);
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  longpath::Utimens(target, times, AT_SYMLINK_NOFOLLOW);
  return S_OK;
}

// A write the disk takes later may fail only here (a full disk, an I/O error);
// the hook sees the flush as a write of nothing at the file's end.
int FlushData(int file, uint64_t size) {
  if (const int injected = InjectedFailure(size, 0)) {
    errno = injected;
    return -1;
  }
  return fdatasync(file);
}

HRESULT CopyRegularFile(int from, const struct stat& before, const std::string& source,
                        const std::string& target, const FileCopyOptions& options) {
  const int to = longpath::Open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (to < 0) return HResultFromErrno(errno);
  ProgressCounter progress(options, static_cast<uint64_t>(before.st_size));
  HRESULT hr = CopyData(from, to, before.st_size, progress);
  struct stat after {
  }, now{};
  if (hr == S_OK && (fstat(from, &after) != 0 || longpath::Lstat(source, now) != 0 ||
                     !SameContentState(before, after) || !SameContentState(before, now)))
    hr = Win32Result(kWin32SharingViolation);
  if (hr == S_OK && fchmod(to, before.st_mode & 07777) != 0) hr = HResultFromErrno(errno);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (hr == S_OK && futimens(to, times) != 0) hr = HResultFromErrno(errno);
  if (hr == S_OK && options.flush && FlushData(to, static_cast<uint64_t>(before.st_size)) != 0)
    hr = HResultFromErrno(errno);
  if (struct stat status {}; hr == S_OK && options.written && fstat(to, &status) == 0)
    *options.written = status;
  if (hr == S_OK && options.keptOpen) {
    *options.keptOpen = to;
    return S_OK;
  }
  if (close(to) != 0 && hr == S_OK) hr = HResultFromErrno(errno);
  if (hr != S_OK) longpath::Unlink(target);
  return hr;
}

}  // namespace

HRESULT CopyFileToNew(const std::string& source, const std::string& target,
                      const FileCopyOptions& options) {
  struct stat info {};
  if (longpath::Lstat(source, info) != 0) return HResultFromErrno(errno);
  // FIFOs and devices are never opened: opening may block or act on a device.
  if (S_ISLNK(info.st_mode)) return CopyLink(source, target, info);
  if (!S_ISREG(info.st_mode)) return Win32Result(kWin32NotSupported);
  HRESULT hr;
  {
    const int from = longpath::Open(source, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (from < 0) return HResultFromErrno(errno);
    struct stat opened {};
    if (fstat(from, &opened) != 0) {
      hr = HResultFromErrno(errno);
    } else if (!S_ISREG(opened.st_mode)) {
      hr = Win32Result(kWin32NotSupported);
    } else if (!SameContentState(info, opened)) {
      hr = Win32Result(kWin32SharingViolation);
    } else {
      hr = CopyRegularFile(from, opened, source, target, options);
    }
    close(from);
  }
  return hr;
}

namespace {

// Opens the file at the path, never through a link, and hands it with its
// status to `act`; a copied link has no content of its own, as in the copy
// itself, so it passes.
template <class Act>
HRESULT WithFileContentAt(const std::string& path, Act act) {
  const int file = longpath::Open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) {
    const int error = errno;
    struct stat entry {};
    if (error == ELOOP && longpath::Lstat(path, entry) == 0 && S_ISLNK(entry.st_mode)) return S_OK;
    return HResultFromErrno(error);
  }
  struct stat info {};
  HRESULT hr = fstat(file, &info) == 0 ? S_OK : HResultFromErrno(errno);
  if (hr == S_OK) hr = act(file, info);
  close(file);
  return hr;
}

}  // namespace

HRESULT FlushFileAt(const std::string& path) {
  return WithFileContentAt(path, [](int file, const struct stat& info) {
    return FlushOpenFile(file, static_cast<uint64_t>(info.st_size));
  });
}

HRESULT FlushOpenFile(int file, uint64_t size) {
  return FlushData(file, size) != 0 ? HResultFromErrno(errno) : S_OK;
}

HRESULT FlushFileSystemOf(const std::string& path) {
  const int file = longpath::Open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return HResultFromErrno(errno);
  struct statfs system {};
  HRESULT hr = fstatfs(file, &system) == 0 ? S_OK : HResultFromErrno(errno);
  // A network or user-space file system may take the call without writing
  // every file out; only these write out and commit all they hold.
  const auto kind = static_cast<uint64_t>(system.f_type);
  const bool keepsPromise = kind == EXT4_SUPER_MAGIC || kind == XFS_SUPER_MAGIC ||
                            kind == BTRFS_SUPER_MAGIC || kind == TMPFS_MAGIC;
  if (hr == S_OK && !keepsPromise) hr = E_NOTIMPL;
  if (hr == S_OK && syncfs(file) != 0) hr = HResultFromErrno(errno);
  close(file);
  return hr;
}

HRESULT WrittenOutAt(const std::string& path) {
  return WithFileContentAt(path, [](int file, const struct stat& info) {
    return WrittenOutOpenFile(file, static_cast<uint64_t>(info.st_size));
  });
}

HRESULT WrittenOutOpenFile(int file, uint64_t size) {
  if (const int injected = InjectedFailure(size, 0)) return HResultFromErrno(injected);
  // The wait reports the failed write-out of this file alone, however the
  // file system's flush answered for all of them.
  constexpr unsigned kWaitForAll =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  return sync_file_range(file, 0, 0, kWaitForAll) != 0 ? HResultFromErrno(errno) : S_OK;
}

HRESULT ReplaceByRename(const std::string& from, const std::string& to) {
  return longpath::Rename(from, to) == 0 ? S_OK : HResultFromErrno(errno);
}

void SetFileCopyWriteHookForTests(FileCopyWriteHook hook) { g_writeHook.store(hook); }

}  // namespace qv
