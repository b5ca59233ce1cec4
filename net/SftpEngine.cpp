#include "net/SftpEngine.h"

#include <random>
#include <vector>

#include "net/ListedNames.h"

namespace qv {
namespace {

constexpr const char* kNoSession = "sftp::no_session";

// A name beside the file for the old one while the new one moves in.
std::string AsideName(const std::string& path) {
  static thread_local std::mt19937_64 digits{std::random_device{}()};
  return path + "." + std::to_string(digits() % 1'000'000'000) + ".old";
}

}  // namespace

bool CSftpEngine::CloseInternetSession() {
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
  return Recorded(m_pSftp && m_pSftp->GetFile(remote, local));
}

bool CSftpEngine::PutFile(const std::string& local, const std::string& remote,
                          InternetProgressFn progress, void* context) {
  return Recorded(m_pSftp && m_pSftp->PutFile(local, remote, progress, context));
}

bool CSftpEngine::MoveFile(const std::string& from, const std::string& to) {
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
  return Recorded(m_pSftp && m_pSftp->RemovePath(path)) ? S_OK : E_FAIL;
}

bool CSftpEngine::RemoveDirectory(const std::string& path) {
  return Recorded(m_pSftp && m_pSftp->RemovePath(path));
}

bool CSftpEngine::CreateDir(const std::string& path) {
  return Recorded(m_pSftp && m_pSftp->CreatePath(path));
}

HRESULT CSftpEngine::FindFirst(const std::string& folder, FindData& found,
                               std::unique_ptr<InternetListing>& listing) {
  found = FindData{};
  listing.reset();
  std::unique_ptr<std::vector<FindData>> list;
  if (!Recorded(m_pSftp && m_pSftp->GetDirectoryListing(folder, list))) return E_FAIL;
  // A folder that is not there lists nothing, as an empty one.
  if (!list) return S_OK;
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
  return Recorded(m_pSftp && m_pSftp->GetFileInfo(path, found));
}

}  // namespace qv
