#include "net/SftpEngine.h"

#include <chrono>
#include <vector>

#include "net/ListedNames.h"
#include "platform/Guid.h"

namespace qv {
namespace {

constexpr const char* kNoSession = "sftp::no_session";

// A name beside the file for the old one while the new one moves in.
std::string AsideName(const std::string& path) {
  return path + "." + std::to_string(qv::NewRandomWord() % 1'000'000'000) + ".old";
}

}  // namespace

// Long enough for the safe upload's next step, far too short for anyone to
// change the file between.
constexpr auto kUploadedKnownFor = std::chrono::seconds(2);

bool CSftpEngine::CloseInternetSession() {
  m_Uploaded.reset();
  m_pSftp.reset();
  return CInternetEngine::CloseInternetSession();
}

const std::string& CSftpEngine::GetSessionError() {
  m_strSessionError = m_pSftp ? m_pSftp->m_StrLastError : std::string();
  return m_strSessionError;
}

bool CSftpEngine::Recorded(bool done) {
  if (!done) SetErrorText(m_pSftp ? GetSessionError() : std::string(kNoSession));
  return done;
}

bool CSftpEngine::GetFile(const std::string& remote, const std::string& local, InternetProgressFn,
                          void*) {
  m_Uploaded.reset();
  return Recorded(m_pSftp && m_pSftp->GetFile(remote, local));
}

bool CSftpEngine::PutFile(const std::string& local, const std::string& remote,
                          InternetProgressFn progress, void* context) {
  m_Uploaded.reset();
  if (!Recorded(m_pSftp && m_pSftp->PutFile(local, remote, progress, context))) return false;
  m_Uploaded = Uploaded{remote, m_pSftp->LastPutSize(), std::chrono::steady_clock::now()};
  return true;
}

bool CSftpEngine::MoveFile(const std::string& from, const std::string& to) {
  std::optional<Uploaded> uploaded;
  uploaded.swap(m_Uploaded);
  if (!MoveFileOnServer(from, to)) return false;
  if (uploaded && uploaded->path == from) {
    uploaded->path = to;
    m_Uploaded = std::move(uploaded);
  }
  return true;
}

bool CSftpEngine::MoveFileOnServer(const std::string& from, const std::string& to) {
  if (!m_pSftp) return Recorded(false);
  if (m_pSftp->RenameFile(from, to)) return true;
  const std::string refusal = GetSessionError();
  // The server's rename refuses an existing target whatever it is asked:
  // the old file goes aside, the new one into place, then the old one goes.
  FindData existing;
  if (!m_pSftp->GetFileInfo(to, existing) || existing.dwFileAttributes == kFileAttributeDirectory) {
    SetErrorText(refusal);
    return false;
  }
  const std::string aside = AsideName(to);
  if (!m_pSftp->RenameFile(to, aside)) return Recorded(false);
  if (!m_pSftp->RenameFile(from, to)) {
    const std::string why = GetSessionError();
    m_pSftp->RenameFile(aside, to);
    SetErrorText(why);
    return false;
  }
  m_pSftp->RemoveFile(aside);
  return true;
}

HRESULT CSftpEngine::RemoveFile(const std::string& path) {
  m_Uploaded.reset();
  return Recorded(m_pSftp && m_pSftp->RemovePath(path)) ? S_OK : E_FAIL;
}

bool CSftpEngine::RemoveDirectory(const std::string& path) {
  m_Uploaded.reset();
  return Recorded(m_pSftp && m_pSftp->RemovePath(path));
}

bool CSftpEngine::CreateDir(const std::string& path) {
  m_Uploaded.reset();
  return Recorded(m_pSftp && m_pSftp->CreatePath(path));
}

HRESULT CSftpEngine::FindFirst(const std::string& folder, FindData& found,
                               std::unique_ptr<InternetListing>& listing) {
  m_Uploaded.reset();
  found = FindData{};
  listing.reset();
  std::unique_ptr<std::vector<FindData>> list;
  if (!Recorded(m_pSftp && m_pSftp->GetDirectoryListing(folder, list))) return E_FAIL;
  // A folder that is not there is no empty folder: what is copied into it
  // would go to a place the location does not name.
  if (!list) {
    SetErrorText(GetSessionError());
    return E_PATH_NOT_FOUND;
  }
  auto entries = std::make_unique<WholeListing>();
  for (FindData& entry : *list) {
    if (const std::string why = WhyNameIsNotListed(entry.cFileName); !why.empty()) {
      WarnNameNotListed(folder, entry.cFileName, why);
      continue;
    }
    entries->entries.push_back(std::move(entry));
  }
  return WholeListing::Begin(std::move(entries), found, listing);
}

HRESULT CSftpEngine::FindNext(InternetListing& listing, FindData& found) {
  return WholeListing::Next(listing, found);
}

bool CSftpEngine::GetFileCharacteristicsByPath(const std::string& path, FindData& found) {
  m_Uploaded.reset();
  return Recorded(m_pSftp && m_pSftp->GetFileInfo(path, found));
}

bool CSftpEngine::GetFileSize(const std::string& path, uint64_t& size) {
  if (m_Uploaded && m_Uploaded->path == path &&
      std::chrono::steady_clock::now() - m_Uploaded->at <= kUploadedKnownFor) {
    size = m_Uploaded->size;
    return true;
  }
  return CInternetEngine::GetFileSize(path, size);
}

}  // namespace qv
