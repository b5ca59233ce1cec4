/*
 * Reads and writes whole files and creates folder paths for the settings. Loading checks that the
 * opened path is a regular file, then reads exactly the size found at that moment. Saving fills a
 * temporary file in the target's folder and renames it over the target, so a reader finds either
 * the old content or the new one. Each failed write step is recorded with its error code, and that
 * step decides whether the caller only gets false or an error is reported too.
 */
#include "settings/FileReaderWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <random>
#include <span>

#include "framework/ErrorReporting.h"
#include "framework/Keys.h"
#include "platform/Com.h"
#include "platform/ErrorCodes.h"
#include "platform/Format.h"
#include "settings/LocText.h"
#include "settings/StoreErrors.h"

QV_REGISTER_CLASS(CFileReaderWriter)

namespace {

// The limit is exclusive: a file of exactly 4,294,967,296 bytes is refused.
constexpr uint64_t kMaxFileSize = uint64_t(1) << 32;

// Call it right after the failing call, before anything else can change errno.
uint32_t LastError() { return qv::Win32ErrorFromErrno(errno); }

// A message is its localised text followed by its parameters.
void AddFileMessage(const DaValueList& attributes, const std::string& text, const std::string& parameters) {
  AddErrorWithText(attributes, EATTR_MSG_TXT, qv::Format("%s: %s", text.c_str(), parameters.c_str()).c_str());
}

// write may take fewer bytes than offered: if 4 of 10 are taken, the next round offers the
// remaining 6. An interrupted call is repeated.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(put));
  }
  return true;
}

// ---- Private atomic replacement of a whole file ----
// The shared atomic-file helper of the platform layer is to take its place.

enum class AtomicWriteStep { None, Create, Write, Close, Replace };

struct AtomicWriteFailure {
  AtomicWriteStep step = AtomicWriteStep::None;
  uint32_t code = 0;
};

// Captures errno at once, so it has to run before any close or unlink that cleans up.
AtomicWriteFailure FailedAt(AtomicWriteStep step) { return {step, LastError()}; }

// The file lies in the target's own folder because a rename cannot cross file systems. O_EXCL
// refuses a name already in use, and only that case draws a new name, up to 16 times; any other
// error returns -1 with errno intact for the caller.
int CreateTemporarySibling(int folderFd, std::string& name) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = ".tmp-" + qv::Hex64(uint64_t(random()) << 32 | random());
    const int fd = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes, flushes and closes the temporary file `fd`, then renames it to `name`.
AtomicWriteFailure FillAndRename(int folderFd, int fd, const std::string& temporary, const std::string& name,
                                 mode_t mode, std::span<const uint8_t> bytes) {
  // The temporary file starts as 0600, and fchmod gives it the replaced file's permissions
  // unaffected by the umask.
  if (mode != 0600 && fchmod(fd, mode) != 0) {
    const AtomicWriteFailure failure = FailedAt(AtomicWriteStep::Create);
    close(fd);
    return failure;
  }
  // The data is flushed before the rename; otherwise a crash could leave the final name on a file
  // whose content never reached the disk.
  if (!WriteAll(fd, bytes) || fsync(fd) != 0) {
    const AtomicWriteFailure failure = FailedAt(AtomicWriteStep::Write);
    close(fd);
    return failure;
  }
  if (close(fd) != 0) return FailedAt(AtomicWriteStep::Close);
  if (renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) return FailedAt(AtomicWriteStep::Replace);
  return {};
}

AtomicWriteFailure WriteFileAtomicallyPrivate(const std::string& path, std::span<const uint8_t> bytes) {
  const size_t slash = path.rfind('/');
  // "a/b.xml" splits into "a" and "b.xml", "/b.xml" into "/" and "b.xml", and a bare "b.xml" uses
  // ".".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {AtomicWriteStep::Create, 123};  // ERROR_INVALID_NAME
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return FailedAt(AtomicWriteStep::Create);

  mode_t mode = 0600;
  struct stat existing {};
  // A symbolic link is examined itself, not its target: it keeps mode 0600 here, and the rename
  // replaces the link while its target stays untouched.
  if (fstatat(folderFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      close(folderFd);
      return {AtomicWriteStep::Create, 5};  // ERROR_ACCESS_DENIED, as for a folder opened as a file
    }
    if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 0777;
  }
  std::string temporary;
  const int fd = CreateTemporarySibling(folderFd, temporary);
  AtomicWriteFailure failure = fd < 0 ? FailedAt(AtomicWriteStep::Create)
                                      : FillAndRename(folderFd, fd, temporary, name, mode, bytes);
  // After a successful rename the temporary name no longer exists, so only a failure has something
  // to remove.
  if (fd >= 0 && failure.step != AtomicWriteStep::None) unlinkat(folderFd, temporary.c_str(), 0);
  // The new file is in place; a folder that cannot be flushed changes nothing for the caller.
  if (failure.step == AtomicWriteStep::None) fsync(folderFd);
  close(folderFd);
  return failure;
}

// Reads `size` bytes of the open regular file.
bool ReadWholeFile(int fd, const std::string& path, uint64_t size, std::vector<uint8_t>& buffer) {
  buffer.clear();
  if (size >= kMaxFileSize) {
    QV_STORE_GENERAL_ERROR("CFileReaderWriter::LoadBufFromFile");
    return false;
  }
  try {
    buffer.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    QV_STORE_GENERAL_ERROR("CFileReaderWriter::LoadBufFromFile");
    return false;
  }
  size_t done = 0;
  // The size was taken before reading. If the file has shrunk since, read returns 0 early and the
  // short result is reported as an error; bytes added since are not read.
  while (done < buffer.size()) {
    const ssize_t got = read(fd, buffer.data() + done, buffer.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      qv::AddSystemErrorWithSeverity(LastError());
      buffer.clear();
      return false;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  if (done == buffer.size()) return true;
  DaValueList attributes;
  attributes.AddPair(EATTR_CODE, E_GENERAL);
  AddFileMessage(attributes, GetLocText(CID("msg_err_file_read")), path);
  buffer.clear();
  return false;
}

}  // namespace

// A path that is empty, cannot be opened or is no regular file gives false without an error being
// added, whereas failures after that are reported. An empty regular file loads successfully as an
// empty buffer.
bool CFileReaderWriter::LoadBufFromFile(const std::string& path, std::vector<uint8_t>& buffer) {
  if (path.empty()) return false;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool loaded = false;
  if (fstat(fd, &info) != 0)
    qv::AddSystemErrorWithSeverity(LastError());
  else if (S_ISREG(info.st_mode))  // anything else is no file to read, as if it could not be opened
    loaded = ReadWholeFile(fd, path, static_cast<uint64_t>(info.st_size), buffer);
  if (close(fd) != 0 && loaded) {
    qv::AddSystemErrorWithSeverity(LastError());
    loaded = false;
  }
  return loaded;
}

// An empty buffer is refused, so a save cannot replace a file with an empty one. Failures up to
// the creation of the temporary file return false silently; later ones also add an error.
bool CFileReaderWriter::SaveBufToFile(const std::string& path, const std::vector<uint8_t>& buffer) {
  if (path.empty() || buffer.empty()) return false;
  const AtomicWriteFailure failure = WriteFileAtomicallyPrivate(path, buffer);
  switch (failure.step) {
    case AtomicWriteStep::None: return true;
    case AtomicWriteStep::Create: return false;
    case AtomicWriteStep::Write:
      AddFileMessage(DaValueList(), "msg_err_file_write",
                     qv::FormatSystemErrorText(failure.code) + ", " + path);
      return false;
    case AtomicWriteStep::Close:
    case AtomicWriteStep::Replace: qv::AddSystemErrorWithSeverity(failure.code); return false;
  }
  return false;
}

namespace qv {

HRESULT CreateFolderWithParents(const std::string& folder) {
  if (folder.empty()) return HResultFromWin32(3);  // ERROR_PATH_NOT_FOUND
  // Creates each prefix that ends before a slash or at the end of the text: "/a/b" gives "/a",
  // then "/a/b". Starting at 1 skips the root's slash, and folders already there are accepted.
  for (size_t end = 1; end <= folder.size(); ++end) {
    if (end < folder.size() && folder[end] != '/') continue;
    if (mkdir(folder.substr(0, end).c_str(), 0700) == 0 || errno == EEXIST) continue;
    return HResultFromWin32(LastError());
  }
  // EEXIST is also returned for a plain file, so the last element still has to prove to be a
  // folder.
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return HResultFromWin32(LastError());
  return S_ISDIR(info.st_mode) ? S_OK : HResultFromWin32(267);  // ERROR_DIRECTORY
}

}  // namespace qv
