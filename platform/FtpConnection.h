// FTP to one server over libcurl: one kept control connection with the login,
// commands sent on it with their replies kept, transfers and listings by full
// path. Paths are the bytes the server gets; a path holding CR, LF or NUL is
// refused before anything is sent, as it would end the command early.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HttpConnection.h"

namespace qv {

// The longest line of a listing, and the longest listing: a name of any file
// system fits a line many times over, a folder of millions of entries the
// listing. A longer one fails the listing.
inline constexpr size_t kFtpListLineLimit = 16 * 1024;
inline constexpr uint64_t kFtpListingLimit = uint64_t{256} << 20;
// The most reply text of one call (its commands' replies together): the
// longest greeting or feature list fits it many times over.
inline constexpr size_t kFtpRepliesLimit = 64 * 1024;

struct FtpServer {
  std::string host;
  int port = 21;
  std::string user;
  std::string password;
  bool passive = true;
};

// True when the path can travel in a command line.
bool IsSendableFtpPath(std::string_view path);

class FtpConnection {
 public:
  // Takes one piece of a download; false stops it.
  using Sink = std::function<bool(std::string_view piece)>;
  // Takes one line of a listing, without its line end.
  using LineSink = std::function<void(std::string_view line)>;
  // Fills at most `capacity` bytes; 0 at the end, SIZE_MAX to fail.
  using Source = std::function<size_t(char* into, size_t capacity)>;

  FtpConnection();
  ~FtpConnection();
  FtpConnection(const FtpConnection&) = delete;
  FtpConnection& operator=(const FtpConnection&) = delete;

  // Connects and logs in.
  bool Open(const FtpServer& server, HttpFailure& failure);
  void SetIdleLimit(std::chrono::seconds limit) { m_IdleLimit = limit; }

  // Sends the command lines in order; a line beginning with "*" may be
  // refused by the server without failing the call.
  bool Command(const std::vector<std::string>& commands, HttpFailure& failure);
  // The file's bytes; fails unless the server closed the transfer as done.
  bool Download(const std::string& path, const Sink& sink, HttpFailure& failure);
  bool Upload(const std::string& path, const Source& source, HttpFailure& failure);
  // The folder's LIST lines, read after changing into it, each handed on as
  // it comes; a line or a listing longer than its limit fails the call.
  bool List(const std::string& folder, const LineSink& line, HttpFailure& failure);
  // Changes into the folder: false, the connection kept, when the server
  // refuses. The library skips the change when the folder is the one it is
  // in, so folder changes never go as commands of their own: it would not
  // know of them and list another folder.
  bool ChangeFolder(const std::string& folder, HttpFailure& failure);
  // Before the item at `path` is moved or removed: out of its folder, when
  // the connection is in it or below it, so that a later change into a
  // folder of that name is made anew.
  void LeaveFolder(const std::string& path);

  // The reply lines the server sent during the last call, each with CR LF.
  const std::string& Replies() const { return m_StrReplies; }
  // The code of the server's last reply in the last call; 0 when none came.
  int LastReplyCode() const;
  // The last reply, its lines without their ends joined by CR LF.
  std::string LastReply() const;
  // True when the last call failed because the server refused to change
  // into its folder.
  bool FolderRefused() const { return m_bFolderRefused; }

 private:
  bool Perform(const std::string& path, const std::vector<std::string>& quote,
               const std::function<void(void*)>& setup, HttpFailure& failure);
  // Runs the transfer set up on the handle to its end.
  int Run(void* easy);
  void Close();
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);

  FtpServer m_Server;
  void* m_pEasy = nullptr;   // CURL
  void* m_pMulti = nullptr;  // CURLM: holds the kept connections
  std::chrono::seconds m_IdleLimit;
  std::string m_StrReplies;
  bool m_bRepliesTooLong = false;
  std::string m_StrFolder;  // the folder the last change went into, with "/"
  bool m_bFolderRefused = false;
};

}  // namespace qv
