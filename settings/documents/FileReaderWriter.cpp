/*
 * Reads whole files into memory and replaces files through qv::AtomicFile. Loading opens the path,
 * takes the size from the open descriptor and passes both to ReadWholeFile, which clears the
 * buffer when it fails. Saving a buffer is a thin case of SaveFileWith, which picks the
 * permissions, lets a producer fill the new file and commits it last. Errors go to the error
 * reporting as they occur, and callers get only true or false.
 */
#include "settings/documents/FileReaderWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/system/SystemTexts.h"
#include "platform/AtomicFile.h"
#include "platform/Com.h"
#include "platform/ErrorCodes.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "platform/PathKind.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CFileReaderWriter)

namespace {

constexpr uint64_t kMaxFileSize = uint64_t(1) << 32;

uint32_t LastError() { return qv::Win32ErrorFromErrno(errno); }

// Reads `size` bytes of the open regular file.
bool ReadWholeFile(int fd, const std::string& path, uint64_t size, std::vector<uint8_t>& buffer) {
  buffer.clear();
  // The limit itself is refused: a file of exactly 4 GiB fails and one byte less passes. A size of
  // 0 passes, skips the read loop and gives an empty buffer with true.
  if (size >= kMaxFileSize) {
    QV_GENERAL_ERROR("CFileReaderWriter::LoadBufFromFile");
    return false;
  }
  try {
    buffer.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    QV_GENERAL_ERROR("CFileReaderWriter::LoadBufFromFile");
    return false;
  }
  size_t done = 0;
  while (done < buffer.size()) {
    // One read may return fewer bytes than asked, so each turn continues at `done` for the
    // remainder.
    const ssize_t got = read(fd, buffer.data() + done, buffer.size() - done);
    // A signal interrupted the read before any byte arrived; `done` is unchanged, so the same
    // request is repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      AddHResultErrorWithSeverity(static_cast<int32_t>(LastError()));
      buffer.clear();
      return false;
    }
    // The file ended before the size taken earlier, as when it shrinks meanwhile. This leaves
    // `done` short and leads to the read error below.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  if (done == buffer.size()) return true;
  DaValueList attributes;
  attributes.AddPair(EATTR_CODE, E_GENERAL);
  AddErrorWithText(
      attributes, EATTR_MSG_TXT,
      qv::Format("%s: %s", GetLocText(CID("msg_err_file_read")).c_str(), path.c_str()));
  buffer.clear();
  return false;
}

}  // namespace

bool CFileReaderWriter::LoadBufFromFile(const std::string& path, std::vector<uint8_t>& buffer) {
  if (path.empty()) return false;
  qv::FileHandle fd = qv::kNoFileHandle;
  if (const qv::Win32Code code = qv::OpenRegularFile(path, O_RDONLY | O_CLOEXEC, fd)) {
    // A folder is no file to read, as if it could not be opened; a FIFO,
    // device or socket in a file's place is named, since something put it there.
    if (code == qv::kWin32NotSupported && qv::KindOfPath(path) != qv::PathKind::Folder)
      AddErrorWithText(DaValueList(), EATTR_MSG_TXT,
                       GetLocText1(CID("msg_err_not_regular_file"), path));
    return false;
  }
  // The size comes from the descriptor and not the path, so it belongs to the file that was opened
  // even if the path now names another.
  struct stat info {};
  bool loaded = false;
  if (fstat(fd, &info) != 0)
    AddHResultErrorWithSeverity(static_cast<int32_t>(LastError()));
  else
    loaded = ReadWholeFile(fd, path, static_cast<uint64_t>(info.st_size), buffer);
  // close comes first in the condition so that it runs after a failed load too; its own error is
  // reported only when nothing failed before it.
  if (close(fd) != 0 && loaded) {
    AddHResultErrorWithSeverity(static_cast<int32_t>(LastError()));
    loaded = false;
  }
  return loaded;
}

bool CFileReaderWriter::SaveBufToFile(const std::string& path, const std::vector<uint8_t>& buffer) {
  if (buffer.empty()) return false;
  // Capturing the buffer by reference is enough, because SaveFileWith calls the producer before it
  // returns.
  return SaveFileWith(path, [&buffer](qv::OutputSink& file) {
    return file.Write(reinterpret_cast<const char*>(buffer.data()), buffer.size());
  });
}

bool CFileReaderWriter::SaveFileWith(const std::string& path,
                                     const std::function<bool(qv::OutputSink&)>& produce) {
  if (path.empty()) return false;
  // A folder is no file to replace; a replaced file keeps its permissions.
  mode_t mode = 0600;
  struct stat existing {};
  // lstat does not follow a symbolic link, so a link counts as neither folder nor regular file and
  // the mode stays 0600. The mask 0777 drops the set-id and sticky bits.
  if (lstat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      qv::ReportFileWriteFailure(path, qv::Win32ErrorFromErrno(EISDIR));
      return false;
    }
    if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 0777;
  }
  // The steps below stop at the first failure, so Commit runs only after the producer has
  // succeeded.
  qv::AtomicFile file(path, mode);
  // A producer that fails without a failure of the file has said why.
  const bool saved = file.Open() && produce(file) && file.Commit();
  if (!saved && file.ErrorCode()) qv::ReportFileWriteFailure(path, file.ErrorCode());
  return saved;
}

namespace qv {

void ReportFileWriteFailure(const std::string& path, uint32_t code) {
  AddErrorWithText(DaValueList(), EATTR_MSG_TXT,
                   GetLocText2(CID("msg_err_file_write"), FormatSystemErrorText(code, true), path));
}

HRESULT CreateFolderWithParents(const std::string& folder) {
  if (folder.empty()) return HResultFromWin32(3);  // ERROR_PATH_NOT_FOUND
  // Makes each prefix that ends before a slash, then the whole path: "a/b" gives "a" and "a/b".
  // Parents must come first, since mkdir creates a single level.
  for (size_t end = 1; end <= folder.size(); ++end) {
    if (end < folder.size() && folder[end] != '/') continue;
    if (mkdir(folder.substr(0, end).c_str(), 0700) == 0 || errno == EEXIST) continue;
    return HResultFromWin32(LastError());
  }
  // EEXIST also comes back when a plain file has the name, so the final path is checked to be a
  // folder.
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return HResultFromWin32(LastError());
  return S_ISDIR(info.st_mode) ? S_OK : HResultFromWin32(267);  // ERROR_DIRECTORY
}

}  // namespace qv
