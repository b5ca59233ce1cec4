// Stream sockets in the file system between processes of one user. Both ends
// check the user of the other end and deal with nobody else, unless told to
// serve every user (a root service) or to trust root as well (its clients).
#pragma once

#include <cstdint>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"
#include "platform/Waitable.h"

namespace qv {

// Who may be at the other end.
enum class SocketPeers {
  kThisUser,
  // A client of a root service: the socket and the server are this user's or root's.
  kThisUserOrRoot,
  // A listener of a root service: every user connects and is told apart.
  kAnyUser,
};

// The other end's process as the system tells it.
struct PeerCredentials {
  uint32_t uid = 0;
  uint32_t gid = 0;
  int32_t pid = 0;
};

class LocalConnection {
 public:
  LocalConnection() = default;
  ~LocalConnection() { Close(); }
  LocalConnection(const LocalConnection&) = delete;
  LocalConnection& operator=(const LocalConnection&) = delete;

  // Connects to the socket at the path. Refused with "access denied" when the
  // path is a link, not a socket or another user's, or when the listening
  // process runs as another user.
  HRESULT Connect(const std::string& path, SocketPeers peers = SocketPeers::kThisUser);
  bool IsOpen() const { return fd_ != kNoFileHandle; }
  bool Send(uint8_t byte);
  // False when nothing came in time or the other end closed.
  bool Receive(uint8_t& byte, WaitTimeout timeout);
  // All of the bytes, or false; gives up when the other end takes nothing
  // for `timeout`.
  bool SendAll(const uint8_t* data, size_t size, WaitTimeout timeout);
  // What has come, up to `size` bytes: the count, 0 when the other end
  // closed, -1 when nothing came in time or the read failed.
  long ReceiveSome(uint8_t* data, size_t size, WaitTimeout timeout);
  int Fd() const { return fd_; }
  const PeerCredentials& Peer() const { return peer_; }
  void Close();

 private:
  friend class LocalListener;
  FileHandle fd_ = kNoFileHandle;
  PeerCredentials peer_;
};

// Signalled while a connection waits to be accepted.
class LocalListener final : public Waitable {
 public:
  LocalListener() = default;
  ~LocalListener() override { Close(); }

  // Listens at the path, mode 0600 (0666 for every user). A socket of this
  // user left there by an earlier process is replaced; anything else in its
  // place is refused with "access denied".
  HRESULT Listen(const std::string& path, SocketPeers peers = SocketPeers::kThisUser);
  bool IsListening() const { return fd_ != kNoFileHandle; }
  // Takes a waiting connection into `connection`, which then knows its peer;
  // false, and `connection` left as it was, when none waits or it came from
  // a user this listener does not serve, whose connection is closed unread.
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
  SocketPeers peers_ = SocketPeers::kThisUser;
  std::string path_;
  FileIdentity socketFile_;
};

}  // namespace qv
