// The FTP client: one kept control connection to the server, reconnected
// before an operation when none is open and after the server dropped it;
// names go and come as their UTF-8 bytes (the system's code page), and a
// location that asks for UTF-8 also needs the server's UTF-8 mode; a rename
// onto an existing file replaces it. Its trace labels begin with "ftp::". No
// TLS: the password travels in clear. A client is used by one thread, the
// worker that opened its session (a job's, or the browse dialog's), and
// takes one call at a time: nothing in it is guarded against a second caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "attributes/InternetEngine.h"
#include "platform/FtpConnection.h"

namespace qv {

class CFtpEngine : public CInternetEngine {
 public:
  CFtpEngine() = default;

  // The server and the login; passive transfers and, with `utf8`, the
  // server's UTF-8 mode unless told otherwise.
  void SetServer(std::string server, int32_t port, std::string userName, std::string password,
                 bool passive = true, bool utf8 = true);
  // Connects and logs in; with UTF-8 mode asks for UTF-8 names. `server`
  // gets the first line of the login's reply behind its code.
  bool Start(std::string& server);
  bool OpenInternetSession() override;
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
  // The server's SIZE answer; the listing's record where it has none.
  bool GetFileSize(const std::string& path, uint64_t& size) override;
  bool IsNotFoundFailure() override { return m_bNotFound; }

  bool IsDirectory(const std::string& path);
  // True when UTF-8 names are in use on this connection.
  bool Utf8Active() const { return m_bUtf8Mode && m_bServerUtf8; }

 private:
  // Connects when no connection is open; false with the error recorded.
  bool Connected();
  // The path as the server gets its bytes; false with the error recorded
  // for a path no command may carry.
  bool ToWire(const std::string& path, std::string& wire);
  // Records why the call failed (the server's refusal, else the transport's
  // text) and drops a connection the failure broke.
  void RecordFailure(const HttpFailure& failure);
  // The entries of the folder (wire form) without "." and ".."; with `warn`
  // each name left out is told of.
  bool ReadFolder(const std::string& wireFolder, const std::string& folder,
                  std::vector<FindData>& entries, bool warn);
  bool Commands(const std::vector<std::string>& commands);

  std::string m_strServer;
  std::string m_strUserName;
  std::string m_strPassword;
  int32_t m_nPort = 21;
  int32_t m_bPassive = 1;
  int32_t m_bUtf8Mode = 1;
  int32_t m_bServerUtf8 = 0;
  std::unique_ptr<FtpConnection> m_pFtp;
  bool m_bNotFound = false;
};

}  // namespace qv
