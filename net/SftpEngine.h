// The SFTP client: the SFTP session (platform/SftpProtocol.h) behind the
// protocol client interface of the remote backends. The backend makes and
// connects the session; this client owns it. Its trace labels begin with
// "sftp::". A client is used by one thread, the worker that opened its
// session (a job's, or the browse dialog's), and takes one call at a time.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "attributes/InternetEngine.h"
#include "platform/SftpProtocol.h"

namespace qv {

class CSftpEngine : public CInternetEngine {
 public:
  CSftpEngine() = default;

  bool CloseInternetSession() override;
  bool GetFile(const std::string& remote, const std::string& local, InternetProgressFn progress,
               void* context) override;
  bool PutFile(const std::string& local, const std::string& remote, InternetProgressFn progress,
               void* context) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  HRESULT RemoveFile(const std::string& path) override;
  bool RemoveDirectory(const std::string& path) override;
  bool CreateDir(const std::string& path) override;
  HRESULT FindFirst(const std::string& folder, FindData& found,
                    std::unique_ptr<InternetListing>& listing) override;
  HRESULT FindNext(InternetListing& listing, FindData& found) override;
  bool GetFileCharacteristicsByPath(const std::string& path, FindData& found) override;
  bool GetFileSize(const std::string& path, uint64_t& size) override;
  bool IsNotFoundFailure() override { return m_pSftp && m_pSftp->LastWasNotFound(); }

  // The session's last error text, kept.
  const std::string& GetSessionError();

  std::unique_ptr<SftpProtocol> m_pSftp;
  std::string m_strSessionError;

 private:
  // The size the server confirmed when an upload closed, for the safe
  // upload's next steps: the uploaded file's size, the rename that places
  // it (the size goes with it) and the placed file's size. Any other call,
  // or a pause, drops it.
  struct Uploaded {
    std::string path;
    uint64_t size = 0;
    std::chrono::steady_clock::time_point at;
  };

  // The call's result; a failure records the session's error text.
  bool Recorded(bool done);
  bool MoveFileOnServer(const std::string& from, const std::string& to);

  std::optional<Uploaded> m_Uploaded;
};

}  // namespace qv
