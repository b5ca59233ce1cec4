/*
 * Reads one file on a background task and reduces its content to a 16-byte key, provided that the
 * file still is what the listing described. StartDoingImpl checks the inputs and hands storage,
 * path and listed size to CDigestTask, which picks the file to read, hashes it in blocks and
 * compares size and times around the reading. OnAfterThreadTaskFinishedImpl then takes the key
 * over, or leaves it null when the task's result is not accepted.
 */
#include "engine/concrete/ItemDigestOperation.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "attributes/AttributeHelpers.h"
#include "attributes/SyncErrors.h"
#include "engine/concrete/ItemOperationConventions.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/Hashing.h"
#include "platform/ErrorCodes.h"
#include "platform/InputFile.h"
#include "platform/TempFile.h"
#include "settings/localisation/LocText.h"
#include "storage/local/FileSystemImpl.h"

QV_REGISTER_CLASS(CSlnReadItemDigest)

namespace {

constexpr size_t kDigestReadSize = 256 << 10;

// Whether two looks at one open file saw it unwritten in between.
bool SameStatus(const struct stat& a, const struct stat& b) {
  // The size alone would miss a rewrite of the same length, and a program can set the modification
  // time back; the change time moves then too.
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

class CDigestTask final : public CBackgroundTask {
 public:
  CDigestTask(qv::ComPtr<qv::ISyncPhysicalSystem> storage, qv::ComPtr<qv::ISyncPathAttribute> path,
              int64_t size)
      : m_spStorage(std::move(storage)), m_spPath(std::move(path)), m_nSize(size) {}

  void Run() override { qv::SetItemTaskResult(*this, Read()); }

  // Set as the last step of a successful read, so a failed or cancelled one leaves it null.
  CID m_Digest = NullCID;

 private:
  // A file of a local drive is read where it lies; any other storage's comes
  // as a private temporary copy first.
  qv::HRESULT Read() {
    if (qv::IsLocalDrive(m_spStorage.Get())) {
      qv::ComPtr<qv::ISyncAttribute> id;
      std::string path;
      if (qv::Failed(m_spStorage->GetPathID(m_spPath.Get(), id.Out())) ||
          qv::Failed(qv::GetStringAttributeText(id.Get(), path)))
        return qv::ReportSyncError(qv::E_FAIL, nullptr, "digest::path");
      return DigestOf(path, true);
    }
    qv::ScopedTempFile copy;
    if (const qv::HRESULT made = copy.Create(); qv::Failed(made))
      return qv::ReportSyncError(made, nullptr, "digest::temporary");
    if (const qv::HRESULT got = m_spStorage->GetItem(m_spPath.Get(), copy.Path().c_str());
        qv::Failed(got))
      return got;
    // The copy is private, so its times need no second look; its size is still held against the
    // listing.
    return DigestOf(copy.Path(), false);
  }

  // The file must still have the listed size and, where it lies in the
  // tree, stay unwritten while it is read: its digest then stands for what
  // the listing described. At most one byte past that size is read.
  qv::HRESULT DigestOf(const std::string& path, bool inTree) {
    qv::InputFile file;
    if (const qv::Win32Code opened = file.Open(path); opened != 0)
      return qv::ReportSyncError(qv::HResultFromWin32(opened), nullptr, "digest::open");
    struct stat before {
    }, after{};
    if (const qv::Win32Code looked = file.GetStatus(before); looked != 0)
      return qv::ReportSyncError(qv::HResultFromWin32(looked), nullptr, "digest::status");
    if (before.st_size != m_nSize) return Changed(path);
    qv::Sha256State digest;
    // Read into as it is: zeroing it first would cost as much as a small file.
    const auto bytes = std::make_unique_for_overwrite<uint8_t[]>(kDigestReadSize);
    uint64_t total = 0;
    for (;;) {
      if (PollCancel()) return kTaskNotStarted;
      size_t got = 0;
      if (const qv::Win32Code read = file.Read(bytes.get(), kDigestReadSize, got); read != 0)
        return qv::ReportSyncError(qv::HResultFromWin32(read), nullptr, "digest::read");
      if (got == 0) break;
      total += got;
      // A file that grows while it is read fails here, before the surplus block is hashed, instead
      // of being followed to its new end.
      if (total > static_cast<uint64_t>(m_nSize)) return Changed(path);
      digest.Add(bytes.get(), got);
    }
    // Catches a file that ended early. With a listed size of 300000, reads of 262144 and 37856
    // bytes and then 0 give a total that matches.
    if (total != static_cast<uint64_t>(m_nSize)) return Changed(path);
    // A second look that fails counts as a change, because nothing then shows that the file stayed
    // as it was.
    if (inTree && (file.GetStatus(after) != 0 || !SameStatus(before, after))) return Changed(path);
    qv::Sha256Digest whole{};
    digest.Finish(whole.data());
    std::array<uint8_t, 16> first{};
    std::copy_n(whole.begin(), first.size(), first.begin());
    m_Digest = CID(first);
    return qv::S_OK;
  }

  qv::HRESULT Changed(const std::string& path) {
    return qv::ReportSyncErrorWithText(qv::HResultFromWin32(qv::kWin32SharingViolation),
                                       path.c_str(), "digest::changed",
                                       CID("fs_source_read_changed"));
  }

  qv::ComPtr<qv::ISyncPhysicalSystem> m_spStorage;
  qv::ComPtr<qv::ISyncPathAttribute> m_spPath;
  int64_t m_nSize;
};

}  // namespace

void CSlnReadItemDigest::StartDoingImpl() {
  if (!BeginRun()) return;
  // Cleared before the checks, so that a run that fails cannot show the digest of an earlier one.
  m_Digest = NullCID;
  if (!m_spPhysicalSystem || !m_spPathAttribute) {
    QV_GENERAL_ERROR("CSlnReadItemDigest::StartDoingImpl");
    return;
  }
  SetActivityMessage(GetLocText1(CID("msg_comparing_content"), GetSyncItemDefinition()));
  if (HasPendingError()) return;
  RunThreadTask(
      std::make_unique<CDigestTask>(m_spPhysicalSystem, m_spPathAttribute, m_nListedSize));
}

void CSlnReadItemDigest::OnAfterThreadTaskFinishedImpl() {
  auto* task = ThreadTaskBodyAs<CDigestTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnReadItemDigest::OnAfterThreadTaskFinishedImpl");
    return;
  }
  if (!qv::TakeItemTaskResult(*this, *task)) return;
  // Stored before the state changes, as the owner reads the digest once it is told that the
  // operation finished.
  m_Digest = std::move(task->m_Digest);
  SetCurrentState(kOperationDone);
}

std::string CSlnReadItemDigest::GetErrorDescription() {
  return GetLocText1(CID("msg_err_read_content"), GetSyncItemDefinition());
}
