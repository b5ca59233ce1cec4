// Stream sockets in the file system between processes of one user. Both ends
// check the user of the other end and deal with nobody else.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"
#include "platform/Waitable.h"

namespace qv {

class LocalConnection {
 public:
  LocalConnection() = default;
  ~LocalConnection() { Close(); }
  LocalConnection(const LocalConnection&) = delete;
  LocalConnection& operator=(const LocalConnection&) = delete;

  // Connects to the socket at the path. Refused with "access denied" when the
  // path is a link, not a socket or another user's, or when the listening
  // process runs as another user.
  HRESULT Connect(const std::string& path);
  bool IsOpen() const { return fd_ != kNoFileHandle; }
  bool Send(uint8_t byte);
  // False when nothing came in time or the other end closed.
  bool Receive(uint8_t& byte, WaitTimeout timeout);
  void Close();

 private:
  friend class LocalListener;
  FileHandle fd_ = kNoFileHandle;
};

// Signalled while a connection waits to be accepted.
class LocalListener final : public Waitable {
 public:
  LocalListener() = default;
  ~LocalListener() override { Close(); }

  // Listens at the path, mode 0600. A socket of this user left there by an
  // earlier process is replaced; anything else in its place is refused with
  // "access denied".
  HRESULT Listen(const std::string& path);
  bool IsListening() const { return fd_ != kNoFileHandle; }
  // Takes a waiting connection into `connection`; false, and `connection` left
  // as it was, when none waits or it came from another user, whose
  // connection is closed unread.
  bool Accept(LocalConnection& connection);
  // Stops listening and removes the socket.
  void Close();

  int WaitFd() const override { return fd_; }
  bool ClaimSignal() override { return true; }

 private:
  struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
  };

  FileHandle fd_ = kNoFileHandle;
  std::string path_;
  FileIdentity socketFile_;
};

}  // namespace qv
