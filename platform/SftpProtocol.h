// The SFTP session of one location over libssh2: the TCP connection, the SSH
// handshake, the server's host key checked against known-hosts files, the
// login by password or private-key file, and the file and folder operations.
// Paths are taken below the login folder. The host key must be known before
// any password or key is offered: Quelvar's own known-hosts file (the
// user's configuration folder, or $QUELVAR_KNOWN_HOSTS) and, read only,
// ~/.ssh/known_hosts. Every step waits for the server only as long as it
// moves bytes within the idle limit (QUELVAR_HTTP_IDLE_SECONDS, as for the
// other remote protocols) and its task is not cancelled.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FindData.h"

namespace qv {

using SftpProgressFn = int32_t (*)(const uint64_t* total, const uint64_t* done, void* context);

// The host key a server showed in the handshake.
struct SshHostKey {
  std::string host;
  int port = 22;
  std::string fingerprint;  // "SHA256:" and the digest in base64
  std::vector<char> key;
  int type = 0;  // the key's type as a known-hosts entry has it
  // The server as the known-hosts files name it: "host", or "[host]:port"
  // off port 22.
  std::string KnownAs() const;
};

// Why the last opening of a session ended before the session was open, for
// a window to word it: the host key (with the key the server showed, and
// for a changed one the known-hosts file that holds the old key) or the
// login. kNone for any other end, or none.
struct SftpRefusal {
  enum class Kind { kNone, kUnknownHostKey, kChangedHostKey, kLoginRefused, kKeyRefused, kKeyUnreadable };
  Kind kind = Kind::kNone;
  SshHostKey key;
  std::string knownHosts;
};

class SftpProtocol {
 public:
  SftpProtocol(std::string host, uint64_t port, std::string user, std::string password,
               std::string privateKeyPath);
  ~SftpProtocol();
  SftpProtocol(const SftpProtocol&) = delete;
  SftpProtocol& operator=(const SftpProtocol&) = delete;

  // The SFTP handle (LIBSSH2_SFTP), connecting when no live one is open.
  void* GetSftpSession();
  // True with no list when the folder is not there.
  bool GetDirectoryListing(const std::string& path, std::unique_ptr<std::vector<FindData>>& list);
  bool CreateDirectory(const std::string& path);
  bool RemoveDirectory(const std::string& path);
  bool RemoveFile(const std::string& path);
  bool CreatePath(const std::string& path);
  // A file, or a folder with everything below it; true when nothing is there.
  bool RemovePath(const std::string& path);
  bool PutFile(const std::string& local, const std::string& remote, SftpProgressFn progress,
               void* context);
  bool GetFile(const std::string& remote, const std::string& local);
  // The bytes the server confirmed in the last upload that succeeded.
  uint64_t LastPutSize() const { return m_nLastPutSize; }
  bool RenameFile(const std::string& from, const std::string& to);
  bool GetFileInfo(const std::string& path, FindData& found);
  bool IsDirectory(const std::string& path);

  // True when the last failure was the server saying the item is not there.
  bool LastWasNotFound() const { return m_bNotFound; }
  const SftpRefusal& LastRefusal() const { return m_Refusal; }
  // Adds the key to Quelvar's own known-hosts file, the lines it held kept
  // as they were; true also when the key is known already. A server for
  // which a known-hosts file holds another key is never trusted so.
  static bool TrustHostKey(const SshHostKey& key);
  // Quelvar's own known-hosts file.
  static std::string OwnKnownHostsPath();

  std::string m_StrServerInfo;
  std::string m_StrLastError;

 private:
  // Why the last step that gave up waiting for the server did.
  enum class GaveUp { Cancelled, Idle };

  // Runs one libssh2 step of the non-blocking session to its end, waiting
  // for the socket while the step would block. It gives back the step's
  // would-block result when the task is cancelled or the socket stays
  // quiet for the idle limit, and records which in m_GaveUp.
  template <typename Step>
  auto Awaited(Step step);
  void Disconnect();
  void FormatError(int code, const char* label);
  // FormatError, and for a step that gave up (LIBSSH2_ERROR_EAGAIN) the end
  // of the session that it left in the middle of a request.
  void RecordFailure(int code, const char* label);
  // Ends a session that a step left in the middle of a request.
  void Abandon();
  bool CheckHostKey();
  // Below the login folder, which the opening learns: built once it is open.
  std::string BuildRemotePath(const std::string& path) const;
  std::string BuildTargetPath(const std::string& path) const;
  void* OpenHandle(const std::string& remote, unsigned long flags, long mode, int type);
  // The server's answer to the close of the handle (LIBSSH2_SFTP_HANDLE).
  int CloseHandle(void* handle);
  // Closes a handle whose answer no longer matters; a close given up on
  // ends the session, which it left in the middle of a request.
  void CloseOrAbandon(void* handle);
  // Records a failed open: "not there" when the server said so.
  void RecordOpenFailure(const char* label);

  std::string m_StrHost;
  uint64_t m_nPort;
  std::string m_StrUser;
  std::string m_StrPassword;
  std::string m_StrPrivateKeyPath;
  std::chrono::seconds m_IdleLimit;
  GaveUp m_GaveUp = GaveUp::Cancelled;
  int m_Socket = -1;
  std::string m_StrHomeDir;
  void* m_pSession = nullptr;  // LIBSSH2_SESSION
  void* m_pSftp = nullptr;     // LIBSSH2_SFTP
  bool m_bNotFound = false;
  uint64_t m_nLastPutSize = 0;
  SftpRefusal m_Refusal;
};

}  // namespace qv
