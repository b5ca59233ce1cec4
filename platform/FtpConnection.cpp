/*
 * Talks FTP to one server through libcurl, blocking the caller until each operation ends. Open
 * keeps the server's data and logs in; commands, transfers, listings and folder changes then go
 * through Perform, which sets the handle up afresh, lets the operation add its own options and has
 * Run drive it to the end. OnHeader gathers the server's replies meanwhile, and LastReply and
 * LastReplyCode read them until the next Perform clears them. List and ChangeFolder record the
 * folder they entered in m_StrFolder, which LeaveFolder consults.
 */
#include "platform/FtpConnection.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <mutex>

#include "platform/CurlList.h"
#include "platform/TransferCancel.h"

namespace qv {
namespace {

// The path in a URL: every byte but letters, digits, "-._~" and the
// separators percent-coded; the leading "/" too, so the server gets the path
// from its root and not from the login folder.
std::string UrlPath(std::string_view path) {
  // For example, "/a b" becomes "%2Fa%20b", while the second "/" of "/a/b" stays as it is.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string coded;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if ((byte == '/' && i > 0) || std::isalnum(byte) || byte == '-' || byte == '.' ||
        byte == '_' || byte == '~') {
      coded += static_cast<char>(byte);
    } else {
      coded += '%';
      coded += kHex[byte >> 4];
      coded += kHex[byte & 15];
    }
  }
  return coded;
}

// A result other than 0 makes the library abort the transfer, so a cancel ends a running call as a
// failure.
int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return IsTransferCancelled() ? 1 : 0;
}

}  // namespace

bool IsSendableFtpPath(std::string_view path) {
  // The length is given because the set contains a zero character, at which a plain literal would
  // end.
  return path.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

FtpConnection::FtpConnection() : m_IdleLimit(HttpConnection::DefaultIdleLimit()) {}

FtpConnection::~FtpConnection() { Close(); }

// The kept connection belongs to the multi handle and ends with it. Clearing both pointers lets
// Open and the destructor call this in any state, and makes Perform refuse further work.
void FtpConnection::Close() {
  if (m_pMulti) curl_multi_cleanup(static_cast<CURLM*>(m_pMulti));
  if (m_pEasy) curl_easy_cleanup(static_cast<CURL*>(m_pEasy));
  m_pMulti = nullptr;
  m_pEasy = nullptr;
}

bool FtpConnection::Open(const FtpServer& server, HttpFailure& failure) {
  static std::once_flag initialised;
  // The library's global setup is per process, so all connections share one call.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Close();
  m_pEasy = curl_easy_init();
  m_pMulti = curl_multi_init();
  // One handle may exist without the other; Close frees whichever was made.
  if (!m_pEasy || !m_pMulti) {
    Close();
    failure = {InternetCodeOfCurlResult(CURLE_FAILED_INIT), "the FTP library cannot start"};
    return false;
  }
  // Kept for the connection's life, since Perform resets the handle and must give address and
  // login again on each call.
  m_Server = server;
  // The login happens on the first call; an empty one makes it now.
  return Command({}, failure);
}

int FtpConnection::LastReplyCode() const {
  const std::string reply = LastReply();
  // "226 Done" gives 226; an empty reply or one that does not start with a digit gives 0.
  if (reply.size() < 3 || !std::isdigit(static_cast<unsigned char>(reply[0]))) return 0;
  return std::atoi(reply.substr(0, 3).c_str());
}

std::string FtpConnection::LastReply() const {
  // A reply ends with a line of its code and a blank; the lines before it
  // back to the one with its code and "-" belong to it.
  std::vector<std::string_view> lines;
  // The lines are views into m_StrReplies, which must not change before the reply is put together.
  std::string_view rest(m_StrReplies);
  while (!rest.empty()) {
    const size_t end = rest.find("\r\n");
    lines.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  size_t last = lines.size();
  while (last > 0 && !(lines[last - 1].size() >= 4 && lines[last - 1][3] == ' ')) --last;
  if (last == 0) return {};
  const std::string_view code = lines[last - 1].substr(0, 3);
  size_t first = last - 1;
  // Searches back for the opening line. For "211-Features", " UTF8", "211 End" it passes the
  // middle line and stops at the first, so all three are returned.
  for (size_t i = last - 1; i-- > 0;) {
    if (lines[i].size() >= 4 && lines[i].substr(0, 3) == code && lines[i][3] == '-') {
      first = i;
      break;
    }
    // A code followed by a blank ends an earlier reply, so the last one has a single line. The
    // digit test keeps a text line such as "foo bar" from stopping the search.
    if (lines[i].size() >= 4 && lines[i][3] == ' ' && std::isdigit(static_cast<unsigned char>(lines[i][0]))) break;
  }
  std::string reply;
  for (size_t i = first; i < last; ++i) {
    if (!reply.empty()) reply += "\r\n";
    reply += lines[i];
  }
  return reply;
}

int FtpConnection::Run(void* easy) {
  // The library's own loop waits up to a second when a passive reply came
  // in before it looked: it opens the data connection only at its next
  // turn. Turns at least every few milliseconds take that wait away.
  static constexpr int kTurnMs = 5;
  // The easy handle joins the multi handle for this run alone, while the connection stays with the
  // multi handle for the next one.
  auto* multi = static_cast<CURLM*>(m_pMulti);
  if (curl_multi_add_handle(multi, static_cast<CURL*>(easy)) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (int running = 1; running;) {
    // The status returned here concerns the multi handle itself, not the transfer. Once nothing is
    // running, the wait is skipped.
    if (curl_multi_perform(multi, &running) != CURLM_OK ||
        (running && curl_multi_poll(multi, nullptr, 0, kTurnMs, nullptr) != CURLM_OK)) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  int left = 0;
  // The transfer's own outcome arrives in its DONE message.
  while (const CURLMsg* message = curl_multi_info_read(multi, &left))
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  // Also reached after a failed turn: a handle still attached could not be added again by the next
  // call.
  curl_multi_remove_handle(multi, static_cast<CURL*>(easy));
  return result;
}

// The library passes the control connection's replies here as headers. A piece that would cross
// the limit is refused whole, and returning 0 for it makes the library end the call; Perform then
// words the failure by the flag.
size_t FtpConnection::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto& connection = *static_cast<FtpConnection*>(self);
  if (connection.m_StrReplies.size() + size * count > kFtpRepliesLimit) {
    connection.m_bRepliesTooLong = true;
    return 0;
  }
  connection.m_StrReplies.append(data, size * count);
  return size * count;
}

bool FtpConnection::Command(const std::vector<std::string>& commands, HttpFailure& failure) {
  // All commands are checked before the first is sent, so a bad one cannot leave the list half
  // carried out.
  for (const std::string& command : commands)
    if (!IsSendableFtpPath(command)) {
      failure = {12004, "a command holds a line end or a zero character"};
      return false;
    }
  // Without a body no file is transferred; the commands travel as the quote list.
  return Perform("/", commands, [](void* easy) { curl_easy_setopt(easy, CURLOPT_NOBODY, 1L); },
                 failure);
}

bool FtpConnection::Download(const std::string& path, const Sink& sink, HttpFailure& failure) {
  // Carries the sink through the library's untyped pointer and remembers whether it was the sink
  // that stopped the transfer. It lives on this stack frame, which outlasts the blocking Perform.
  struct Writer {
    const Sink* sink;
    bool stopped = false;
    static size_t Write(char* data, size_t size, size_t count, void* self) {
      auto& writer = *static_cast<Writer*>(self);
      if ((*writer.sink)(std::string_view(data, size * count))) return size * count;
      writer.stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } writer{&sink};
  const bool done = Perform(path, {}, [&writer](void* easy) {
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Writer::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &writer);
  }, failure);
  // Tells a failure to store from one of the server or the network; the code stays the one Perform
  // set.
  if (!done && writer.stopped) failure.text = "the download could not be stored: " + failure.text;
  return done;
}

bool FtpConnection::Upload(const std::string& path, const Source& source, HttpFailure& failure) {
  struct Reader {
    const Source* source;
    bool failed = false;
    static size_t Read(char* into, size_t size, size_t count, void* self) {
      auto& reader = *static_cast<Reader*>(self);
      // Asks the source for no more than one piece, even when the library offers a larger buffer.
      // A result of 0 ends the upload normally, so a read error needs the separate SIZE_MAX.
      const size_t read = (*reader.source)(into, std::min(size * count, kHttpPieceSize));
      if (read != SIZE_MAX) return read;
      reader.failed = true;
      return CURL_READFUNC_ABORT;
    }
  } reader{&source};
  const bool done = Perform(path, {}, [&reader](void* easy) {
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Reader::Read);
    curl_easy_setopt(easy, CURLOPT_READDATA, &reader);
  }, failure);
  if (!done && reader.failed) failure.text = "the file to upload could not be read";
  return done;
}

bool FtpConnection::ChangeFolder(const std::string& folder, HttpFailure& failure) {
  // The closing "/" makes the library take the whole path as a folder instead of a file in it.
  const std::string path = folder.ends_with('/') ? folder : folder + "/";
  // Forgotten first, so that a refused or broken change leaves no folder on record.
  m_StrFolder.clear();
  if (!Perform(path, {}, [](void* easy) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
      }, failure))
    return false;
  m_StrFolder = path;
  return true;
}

void FtpConnection::LeaveFolder(const std::string& path) {
  // The added "/" keeps names apart: leaving "/a" matches "/a/" and "/a/b/" but not "/ab/".
  if (m_StrFolder.empty() || !(m_StrFolder == path + "/" || m_StrFolder.starts_with(path + "/")))
    return;
  // A failure is not reported; m_StrFolder is empty by then in any case.
  HttpFailure ignored;
  ChangeFolder("/", ignored);
}

bool FtpConnection::List(const std::string& folder, const LineSink& line, HttpFailure& failure) {
  // The lines are cut as the bytes come: no more than one line is held.
  struct Lines {
    const LineSink* sink;
    std::string partial;
    uint64_t total = 0;
    std::string overrun;
    static size_t Write(char* data, size_t size, size_t count, void* self) {
      auto& lines = *static_cast<Lines*>(self);
      std::string_view piece(data, size * count);
      // Counts the bytes as received, line ends included, before any line of the piece is handed
      // on.
      if ((lines.total += piece.size()) > kFtpListingLimit) {
        lines.overrun = "the listing is longer than " + std::to_string(kFtpListingLimit) + " bytes";
        return CURL_WRITEFUNC_ERROR;
      }
      // Pieces may break anywhere: after "a.txt\r\nb." the line "a.txt" goes out and "b." waits,
      // until "txt\r\n" completes "b.txt".
      for (size_t end; (end = piece.find('\n')) != std::string_view::npos;) {
        if (!lines.Take(piece.substr(0, end))) return CURL_WRITEFUNC_ERROR;
        piece.remove_prefix(end + 1);
      }
      // The unfinished rest is checked too, or a line without an end would grow up to the limit of
      // the whole listing.
      if (lines.partial.size() + piece.size() > kFtpListLineLimit) {
        lines.overrun = LineTooLong();
        return CURL_WRITEFUNC_ERROR;
      }
      lines.partial.append(piece);
      return size * count;
    }
    static std::string LineTooLong() {
      return "a line of the listing is longer than " + std::to_string(kFtpListLineLimit) + " bytes";
    }
    bool Take(std::string_view tail) {
      if (partial.size() + tail.size() > kFtpListLineLimit) {
        overrun = LineTooLong();
        return false;
      }
      partial.append(tail);
      // Removed after joining, because the CR may have come with an earlier piece than its LF.
      if (partial.ends_with('\r')) partial.pop_back();
      (*sink)(partial);
      // The sink got a view of this buffer, so it must copy what it wants to keep.
      partial.clear();
      return true;
    }
  } lines{&line, {}, 0, {}};
  // With the closing "/" the library asks for a listing and not for a file.
  const std::string path = folder.ends_with('/') ? folder : folder + "/";
  m_StrFolder.clear();
  if (!Perform(path, {}, [&](void* easy) {
        // Into the folder first, then a LIST without argument: a name with
        // wildcard characters is never taken as a pattern.
        curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Lines::Write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &lines);
      }, failure)) {
    // Replaces the library's general write error with the limit that was passed.
    if (!lines.overrun.empty())
      failure.text = "The server's listing of " + folder + " was refused: " + lines.overrun;
    return false;
  }
  // A last line without its line end.
  if (!lines.partial.empty() && !lines.Take({})) return false;
  // Recorded after success, as the connection now stands in this folder.
  m_StrFolder = path;
  return true;
}

bool FtpConnection::Perform(const std::string& path, const std::vector<std::string>& quote,
                            const std::function<void(void*)>& setup, HttpFailure& failure) {
  // Cleared before the checks below, so a call refused there does not show the replies of the one
  // before.
  m_StrReplies.clear();
  m_bRepliesTooLong = false;
  m_bFolderRefused = false;
  if (!m_pEasy) {
    failure = {12004, "the FTP connection is not open"};
    return false;
  }
  if (!IsSendableFtpPath(path)) {
    failure = {12004, "the path holds a line end or a zero character"};
    return false;
  }
  CURL* easy = static_cast<CURL*>(m_pEasy);
  // Drops the last call's options, including pointers to its callbacks and buffers, but not the
  // connection. Everything needed must therefore be set again below.
  curl_easy_reset(easy);
  // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" becomes
  // "[::1]".
  const std::string host =
      m_Server.host.find(':') != std::string::npos ? "[" + m_Server.host + "]" : m_Server.host;
  const std::string url =
      "ftp://" + host + ":" + std::to_string(m_Server.port) + "/" + UrlPath(path);
  CurlList commands;
  for (const std::string& command : quote) AppendToCurlList(commands, command.c_str());
  // The library writes into this buffer and reads the command list during the run, so both must
  // live until Run returns.
  char error[CURL_ERROR_SIZE] = "";
  const long idle = static_cast<long>(m_IdleLimit.count());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERNAME, m_Server.user.empty() ? "anonymous" : m_Server.user.c_str());
  curl_easy_setopt(easy, CURLOPT_PASSWORD, m_Server.password.c_str());
  // Sends full paths without changing folder, which keeps m_StrFolder true across transfers.
  // ChangeFolder and List override it in setup.
  curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  // Active mode: "-" lets the library pick the local address the server connects back to.
  if (!m_Server.passive) curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, idle);
  curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, idle);
  // This option counts in milliseconds: 30 seconds become 30000.
  curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, idle * 1000);
  // Ends a transfer that stays below one byte a second for the idle limit. A long one that keeps
  // moving is not cut off.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idle);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kHttpPieceSize));
  curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(kHttpPieceSize));
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &FtpConnection::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  // Progress calls are off by default; without this a cancel would go unnoticed.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  if (commands) curl_easy_setopt(easy, CURLOPT_QUOTE, commands.get());
  // Runs after the common options so that an operation can replace them.
  setup(easy);
  const auto result = static_cast<CURLcode>(Run(easy));
  if (result == CURLE_OK) return true;
  // For FTP the library gives this result when a change of folder is refused.
  m_bFolderRefused = result == CURLE_REMOTE_ACCESS_DENIED;
  failure.code = InternetCodeOfCurlResult(result);
  // The buffer holds the more exact text, but may stay empty.
  failure.text = error[0] != '\0' ? error : curl_easy_strerror(result);
  if (m_bRepliesTooLong)
    failure.text = "The server's replies ran past " + std::to_string(kFtpRepliesLimit) + " bytes";
  return false;
}

}  // namespace qv
