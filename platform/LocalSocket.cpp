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
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

bool PeerIsThisUser(FileHandle fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

// S_OK for a socket of this user, "not found" when nothing is there.
HRESULT CheckOwnSocket(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return HResultFromErrno(errno);
  return S_ISSOCK(info.st_mode) && info.st_uid == geteuid() ? S_OK : AccessDenied();
}

}  // namespace

HRESULT LocalConnection::Connect(const std::string& path) {
  Close();
  sockaddr_un address;
  if (!MakeAddress(path, address)) return HResultFromErrno(ENAMETOOLONG);
  if (const HRESULT hr = CheckOwnSocket(path); hr != S_OK) return hr;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return HResultFromErrno(errno);
  HRESULT hr = S_OK;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    hr = HResultFromErrno(errno);
  else if (!PeerIsThisUser(fd))
    hr = AccessDenied();
  if (hr != S_OK) {
    close(fd);
    return hr;
  }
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
  if (!IsOpen()) return false;
  pollfd ready{fd_, POLLIN, 0};
  int polled;
  do polled = poll(&ready, 1, static_cast<int>(timeout.count()));
  while (polled < 0 && errno == EINTR);
  if (polled <= 0) return false;
  ssize_t received;
  do received = recv(fd_, &byte, 1, MSG_DONTWAIT);
  while (received < 0 && errno == EINTR);
  return received == 1;
}

void LocalConnection::Close() {
  CloseFileHandle(fd_);
  fd_ = kNoFileHandle;
}

HRESULT LocalListener::Listen(const std::string& path) {
  Close();
  sockaddr_un address;
  if (!MakeAddress(path, address)) return HResultFromErrno(ENAMETOOLONG);
  const HRESULT existing = CheckOwnSocket(path);
  if (existing == S_OK) {
    if (unlink(path.c_str()) != 0) return HResultFromErrno(errno);
  } else if (existing != HResultFromErrno(ENOENT)) {
    return existing;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return HResultFromErrno(errno);
  HRESULT hr = S_OK;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    hr = HResultFromErrno(errno);
  } else if (chmod(path.c_str(), 0600) != 0 || listen(fd, SOMAXCONN) != 0) {
    hr = HResultFromErrno(errno);
    unlink(path.c_str());
  }
  if (hr != S_OK) {
    close(fd);
    return hr;
  }
  struct stat made {};
  if (stat(path.c_str(), &made) == 0) socketFile_ = {made.st_dev, made.st_ino};
  fd_ = fd;
  path_ = path;
  return S_OK;
}

bool LocalListener::Accept(LocalConnection& connection) {
  if (!IsListening()) return false;
  const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  if (!PeerIsThisUser(fd)) {
    close(fd);
    return false;
  }
  connection.Close();
  connection.fd_ = fd;
  return true;
}

void LocalListener::Close() {
  if (!IsListening()) return;
  close(fd_);
  fd_ = kNoFileHandle;
  // Only the socket this listener made: another process may have replaced it.
  struct stat info {};
  if (lstat(path_.c_str(), &info) == 0 && socketFile_ == FileIdentity{info.st_dev, info.st_ino})
    unlink(path_.c_str());
  path_.clear();
  socketFile_ = {};
}

}  // namespace qv
