#include "engine/operations/LocalFileOperations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "attributes/SyncErrors.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/system/SystemPaths.h"
#include "framework/system/SystemTexts.h"
#include "framework/values/StringObjects.h"
#include "platform/AtomicFile.h"
#include "platform/ErrorCodes.h"
#include "platform/InputFile.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CSlnIOReadFileOperation)
QV_REGISTER_CLASS(CSlnIOWriteFileOperation)

namespace {

// The largest file read has one byte less than a byte buffer can hold.
constexpr uint64_t kReadLimit = 0x7FFFFFFF;
// Out of memory as its HRESULT, so that its text carries that code.
constexpr auto kOutOfMemoryCode = static_cast<uint32_t>(qv::E_OUTOFMEMORY);

// The system text of the code with its HRESULT, then where the work stopped.
std::string PlaceText(uint32_t code, const char* tag) {
  return FormatSystemErrorText(code, true) + ", " + tag;
}

// The path text of the operation's path object; false when there is none.
bool PathTextOf(CSlnIOFileOperation& operation, std::string& text) {
  CPathBase* path = operation.m_spFilePath.Peek();
  return path && path->GetAsString(text) && !text.empty();
}

// The body of a file operation. It keeps its bytes in plain memory: framework
// objects stay on the user-interface thread.
class CFileTask : public CBackgroundTask {
 protected:
  explicit CFileTask(std::string path) : m_StrPath(std::move(path)) {}

  void Fail(qv::HRESULT result, const std::string& place) {
    qv::ReportSyncError(result, nullptr, place.c_str());
    SetResult(result);
  }
  // A system call failed with `error`.
  void FailWithErrno(int error, const char* tag) {
    const qv::Win32Code code = qv::Win32ErrorFromErrno(error);
    Fail(qv::HResultFromWin32(code), PlaceText(code, tag));
  }
  // A helper's HRESULT: the system text of its low 16 bits.
  void FailWithResult(qv::HRESULT result, const char* tag) {
    Fail(result, PlaceText(static_cast<uint32_t>(result) & 0xFFFF, tag));
  }

  std::string m_StrPath;
};

class CReadFileTask final : public CFileTask {
 public:
  explicit CReadFileTask(std::string path) : CFileTask(std::move(path)) {}

  void Run() override {
    std::string path;
    if (const qv::HRESULT hr = MakeLongPath(m_StrPath, path); qv::Failed(hr))
      return FailWithResult(hr, "rfo::conversion_failed");
    // A FIFO or device in the file's place is never waited on nor read.
    qv::FileHandle fd = qv::kNoFileHandle;
    if (const qv::Win32Code code = qv::OpenRegularFile(path, O_RDONLY | O_CLOEXEC, fd))
      return Fail(qv::HResultFromWin32(code),
                  PlaceText(code, code == qv::kWin32NotSupported ? "rfo::not_a_regular_file"
                                                                 : "rfo::create_failed"));
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (!ReadOpenFile(fd)) {
      // The failure is the one that stopped the read, not a failing close.
      close(fd);
      return;
    }
    if (close(fd) != 0) return FailWithErrno(errno, "rfo::close_failed");
    SetResult(qv::S_OK);
  }

  std::unique_ptr<uint8_t[]> m_pBytes;
  uint64_t m_nSize = 0;

 private:
  bool ReadOpenFile(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
      FailWithErrno(errno, "rfo::getsize_failed");
      return false;
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    if (size >> 32 != 0) {
      Fail(qv::E_OUTOFMEMORY, PlaceText(kOutOfMemoryCode, "rfo::bigfile"));
      return false;
    }
    if (size == 0) return true;
    if (size >= kReadLimit) {
      Fail(qv::E_OUTOFMEMORY, PlaceText(kOutOfMemoryCode, "rfo::outofmem"));
      return false;
    }
    m_pBytes.reset(new (std::nothrow) uint8_t[size]);
    if (!m_pBytes) {
      Fail(qv::E_OUTOFMEMORY, PlaceText(kOutOfMemoryCode, "rfo::outofmem"));
      return false;
    }
    // One read returns at most about 2 GiB on Linux, so a large file may take
    // more than one; only an early end of file is a short read.
    uint64_t done = 0;
    while (done < size) {
      const ssize_t got = read(fd, m_pBytes.get() + done, size - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        FailWithErrno(errno, "rfo::readfile_failed");
        return false;
      }
      if (got == 0) break;
      done += static_cast<uint64_t>(got);
    }
    if (done != size) {
      Fail(qv::E_FAIL, "rfo::wrong_size");
      return false;
    }
    m_nSize = size;
    return true;
  }
};

class CWriteFileTask final : public CFileTask {
 public:
  CWriteFileTask(std::string path, bool createFolders, std::vector<uint8_t> bytes)
      : CFileTask(std::move(path)), m_bCreateFolders(createFolders), m_Bytes(std::move(bytes)) {}

  void Run() override {
    if (m_bCreateFolders) {
      if (const qv::HRESULT hr = CreateParentFolder('/', m_StrPath); qv::Failed(hr))
        return FailWithResult(hr, "wfo::createfolder_failed");
    }
    std::string path;
    if (const qv::HRESULT hr = MakeLongPath(m_StrPath, path); qv::Failed(hr))
      return FailWithResult(hr, "wfo::conversion_failed");
    // The old file stays whole until the new one is complete on disk.
    qv::AtomicFile file(path, 0600);
    if (!file.Open()) return FailWithCode(file.ErrorCode(), "wfo::createfile_failed");
    if (!m_Bytes.empty() &&
        !file.Write(reinterpret_cast<const char*>(m_Bytes.data()), m_Bytes.size()))
      return FailWithCode(file.ErrorCode(), "wfo::writefile_failed");
    if (!file.Commit()) return FailWithCode(file.ErrorCode(), "wfo::close_failed");
    SetResult(qv::S_OK);
  }

 private:
  void FailWithCode(qv::Win32Code code, const char* tag) {
    Fail(qv::HResultFromWin32(code), PlaceText(code, tag));
  }

  bool m_bCreateFolders;
  std::vector<uint8_t> m_Bytes;
};

// The activity line: what the operation is doing with the path.
void SetActivity(CSlnSystemOperation& operation, const char* key, const std::string& path) {
  operation.SetActivityMessage(GetLocText1(CID(key), path));
}

std::string Description(CSlnIOFileOperation& operation, const char* key) {
  std::string path;
  PathTextOf(operation, path);
  return GetLocText1(CID(key), path);
}

}  // namespace

void CSlnIOReadFileOperation::PostConstruct() {
  CSlnIOFileOperation::PostConstruct();
  m_bMissingIsNoError = 0;
}

void CSlnIOReadFileOperation::StartDoingImpl() {
  if (!BeginRun()) return;
  std::string path;
  if (!PathTextOf(*this, path)) {
    QV_GENERAL_ERROR("CSlnIOReadFileOperation::StartDoingImpl");
    return;
  }
  SetActivity(*this, "msg_reading_file", path);
  RunThreadTask(std::make_unique<CReadFileTask>(path));
}

void CSlnIOReadFileOperation::OnAfterThreadTaskFinishedImpl() {
  CReadFileTask* task = ThreadTaskBodyAs<CReadFileTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnIOReadFileOperation::OnAfterThreadTaskFinishedImpl");
    return;
  }
  if (qv::Failed(task->Result())) {
    if (m_bMissingIsNoError && qv::MeansMissingFileOrDevice(task->Result())) {
      SetCurrentState(kOperationDone);
      return;
    }
    HandleOperationError(*task, 1);
    return;
  }
  const CSPtr buffer = NewByteBufferObject();
  SetByteBufferBytes(buffer.Get(), task->m_pBytes.get(), task->m_nSize);
  task->m_pBytes.reset();
  if (!buffer || HasPendingError()) return;
  m_DaData = DaValue(buffer);
  SetCurrentState(kOperationDone);
}

std::string CSlnIOReadFileOperation::GetErrorDescription() {
  return Description(*this, "msg_err_read");
}

void CSlnIOWriteFileOperation::PostConstruct() {
  CSlnIOFileOperation::PostConstruct();
  m_bCreateFolders = 0;
}

void CSlnIOWriteFileOperation::StartDoingImpl() {
  if (!BeginRun()) return;
  std::string path;
  if (!PathTextOf(*this, path)) {
    QV_GENERAL_ERROR("CSlnIOWriteFileOperation::StartDoingImpl");
    return;
  }
  SetActivity(*this, "msg_writing_file", path);
  std::vector<uint8_t> bytes;
  // Without data there is nothing to write: an empty file in its place would
  // throw away what the file held.
  if (!GetByteBufferBytes(m_DaData.GetPtr(), bytes)) {
    QV_GENERAL_ERROR("CSlnIOWriteFileOperation::CThreadTaskImpl::CThreadTaskImpl");
    return;
  }
  RunThreadTask(std::make_unique<CWriteFileTask>(path, m_bCreateFolders != 0, std::move(bytes)));
}

void CSlnIOWriteFileOperation::OnAfterThreadTaskFinishedImpl() {
  const CWriteFileTask* task = ThreadTaskBodyAs<CWriteFileTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnIOWriteFileOperation::OnAfterThreadTaskFinishedImpl");
    return;
  }
  if (qv::Failed(task->Result())) {
    HandleOperationError(*task, 1);
    return;
  }
  SetCurrentState(kOperationDone);
}

std::string CSlnIOWriteFileOperation::GetErrorDescription() {
  return Description(*this, "msg_err_write");
}
