/*
 * Connects processes through sockets in the file system and admits the other end by its user id. A
 * listener makes the socket file and hands accepted descriptors to LocalConnection objects; a
 * client checks the file's owner first and the server process after connecting. Both sides judge
 * users by the same rule, set by a SocketPeers value. The descriptors belong to the objects, and a
 * new Connect or Listen first closes what the object held.
 */
#include "platform/LocalSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv {
namespace {

HRESULT AccessDenied() { return HResultFromWin32(kWin32AccessDenied); }

bool MakeAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, since the zeroed structure must keep one zero byte
  // as terminator. Callers report an empty path with the same "name too long" error.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Compares with the effective user id, so a process running under changed rights counts as the
// user it acts for.
bool Trusts(SocketPeers peers, uid_t uid) {
  switch (peers) {
    case SocketPeers::kThisUser:
      return uid == geteuid();
    case SocketPeers::kThisUserOrRoot:
      return uid == geteuid() || uid == 0;
    case SocketPeers::kAnyUser:
      break;
  }
  return true;
}

bool ReadPeer(FileHandle fd, PeerCredentials& peer) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // The kernel supplies these values, so the peer cannot choose them: a client gets those of the
  // process that called listen, a server those of the one that called connect.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  peer = {credentials.uid, credentials.gid, credentials.pid};
  return true;
}

// S_OK for a socket of a trusted user, "not found" when nothing is there.
HRESULT CheckSocketFile(const std::string& path, SocketPeers owners) {
  struct stat info {};
  // lstat looks at the path itself, so a link to a socket is seen as a link and refused.
  if (lstat(path.c_str(), &info) != 0) return HResultFromErrno(errno);
  return S_ISSOCK(info.st_mode) && Trusts(owners, info.st_uid) ? S_OK : AccessDenied();
}

}  // namespace

HRESULT LocalConnection::Connect(const std::string& path, SocketPeers peers) {
  Close();
  sockaddr_un address;
  if (!MakeAddress(path, address)) return HResultFromErrno(ENAMETOOLONG);
  // Only a root service asks its clients to trust root; nobody connects to everybody.
  if (peers == SocketPeers::kAnyUser) peers = SocketPeers::kThisUser;
  // The owner is checked before connecting, so that no connection is made to a foreign socket. The
  // process is checked again below, because the file may be replaced between the two steps.
  if (const HRESULT hr = CheckSocketFile(path, peers); hr != S_OK) return hr;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return HResultFromErrno(errno);
  HRESULT hr = S_OK;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    hr = HResultFromErrno(errno);
  else if (!ReadPeer(fd, peer_) || !Trusts(peers, peer_.uid))
    hr = AccessDenied();
  if (hr != S_OK) {
    close(fd);
    return hr;
  }
  // Set only after both checks, so IsOpen stays false on every failure.
  fd_ = fd;
  return S_OK;
}

bool LocalConnection::Send(uint8_t byte) {
  if (!IsOpen()) return false;
  ssize_t sent;
  do sent = send(fd_, &byte, 1, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent == 1;
}

bool LocalConnection::Receive(uint8_t& byte, WaitTimeout timeout) {
  return ReceiveSome(&byte, 1, timeout) == 1;
}

bool LocalConnection::SendAll(const uint8_t* data, size_t size, WaitTimeout timeout) {
  while (IsOpen() && size > 0) {
    // MSG_DONTWAIT keeps a full socket from blocking the call, so the waiting happens in
    // WaitForHandle, where the timeout holds. Each wait gets the whole timeout: a peer that keeps
    // taking a little can stretch the call well beyond it.
    const ssize_t sent = send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      data += sent;
      size -= static_cast<size_t>(sent);
    } else if (sent < 0 && errno != EINTR &&
               ((errno != EAGAIN && errno != EWOULDBLOCK) ||
                !WaitForHandle(fd_, POLLOUT, timeout))) {
      return false;
    }
  }
  // Sending no bytes succeeds even on a closed connection, as the loop is then not entered.
  return size == 0;
}

long LocalConnection::ReceiveSome(uint8_t* data, size_t size, WaitTimeout timeout) {
  if (!IsOpen() || !WaitForHandle(fd_, POLLIN, timeout)) return -1;
  ssize_t received;
  // Does not block even if the readiness reported by the wait has gone by now; that case gives -1
  // like a time-out.
  do received = recv(fd_, data, size, MSG_DONTWAIT);
  while (received < 0 && errno == EINTR);
  return received;
}

void LocalConnection::Close() {
  CloseFileHandle(fd_);
  fd_ = kNoFileHandle;
}

HRESULT LocalListener::Listen(const std::string& path, SocketPeers peers) {
  Close();
  sockaddr_un address;
  if (!MakeAddress(path, address)) return HResultFromErrno(ENAMETOOLONG);
  // Always checked against this user, even for a listener that serves everybody, so that no other
  // user's socket is unlinked. Only "not found" lets the code go on without removing anything.
  const HRESULT existing = CheckSocketFile(path, SocketPeers::kThisUser);
  if (existing == S_OK) {
    if (unlink(path.c_str()) != 0) return HResultFromErrno(errno);
  } else if (existing != HResultFromErrno(ENOENT)) {
    return existing;
  }
  // Non-blocking, so that Accept returns at once when no connection waits.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return HResultFromErrno(errno);
  HRESULT hr = S_OK;
  // bind creates the file, and connecting fails until listen is called. Setting the mode between
  // the two means nobody can connect under the mode bind gave it.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    hr = HResultFromErrno(errno);
  } else if (chmod(path.c_str(), peers == SocketPeers::kAnyUser ? 0666 : 0600) != 0 ||
             listen(fd, SOMAXCONN) != 0) {
    // The error is taken before unlink, which may change errno.
    hr = HResultFromErrno(errno);
    unlink(path.c_str());
  }
  if (hr != S_OK) {
    close(fd);
    return hr;
  }
  struct stat made {};
  // Device and inode identify the file just made, so that Close can tell it from a later one at
  // the same path. If stat fails, the identity stays zero and Close leaves the file alone.
  if (stat(path.c_str(), &made) == 0) socketFile_ = {made.st_dev, made.st_ino};
  fd_ = fd;
  peers_ = peers;
  path_ = path;
  return S_OK;
}

bool LocalListener::Accept(LocalConnection& connection) {
  if (!IsListening()) return false;
  const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  PeerCredentials peer;
  // Checked before connection is touched, so a refused peer does not cost the caller the
  // connection it already holds.
  if (!ReadPeer(fd, peer) || !Trusts(peers_, peer.uid)) {
    close(fd);
    return false;
  }
  connection.Close();
  connection.fd_ = fd;
  connection.peer_ = peer;
  return true;
}

void LocalListener::Close() {
  if (!IsListening()) return;
  close(fd_);
  fd_ = kNoFileHandle;
  // Only the socket this listener made: another process may have replaced it.
  struct stat info {};
  // Compares the file now at the path with the recorded device and inode.
  if (lstat(path_.c_str(), &info) == 0 && socketFile_ == FileIdentity{info.st_dev, info.st_ino})
    unlink(path_.c_str());
  path_.clear();
  socketFile_ = {};
}

}  // namespace qv
