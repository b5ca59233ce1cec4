// The page host: the program's windows are pages of its skin folder, served
// on 127.0.0.1 to the user's browser. The server runs on the thread that owns
// it, from that thread's wait loop: its descriptor polls ready when a
// connection needs work, Serve does the work without blocking, and the
// requests meant for the program wait in a queue until the owner answers
// them, so a nested wait may serve the host again meanwhile. The server no
// longer watches a connection it has handed on, so the host does: a page
// that hangs up on such a request is told to the owner.
//
// Every request names our host and port, comes without a foreign Origin and
// carries the session cookie. A browser gets the cookie at "/open", for a
// one-time entry token that each opening of a window mints. Pages are
// "/w/<window>/<file of the skin>"; the page calls the program with POST
// "/w/<window>/<verb>", which must also carry the window's key. A browser
// sends the cookie to every port of 127.0.0.1, so another program's page
// opened beside ours hands it to that program; the key reaches only the
// window's own tab, in the fragment of the entry address (which no browser
// sends to a server), and no page the host serves holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ConnectionLedger.h"
#include "platform/ErrorCodes.h"
#include "platform/Waitable.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace qv {

struct PageHostLimits {
  size_t maxBodyBytes = size_t{1} << 20;
  size_t maxHeaderBytes = 64 * 1024;
  // Connections at once, and of one client address, and the seconds a
  // connection has for a request's head and body (ConnectionLedger).
  unsigned maxConnections = 64;
  unsigned maxConnectionsPerPeer = 32;
  unsigned requestSeconds = 10;
  unsigned idleTimeoutSeconds = 30;
};

// A page's call of the program, waiting for its answer.
struct PageRequest {
  uint64_t exchange = 0;
  std::string window;
  // "call", "answer", "events", "loaded", "gone", "release", "key" or "dialog"
  // (what the user did in a dialog the program drew in the page); "dropped": the
  // page hung up on this exchange, taken before, which wants no answer now.
  std::string verb;
  std::string body;
};

struct PageReply {
  unsigned status = 200;
  std::string contentType = "application/json";
  std::string body;
};

class PageHost final : public Waitable {
 public:
  static constexpr std::string_view kCookieName = "quelvar_session";
  // The request header that carries the window's key, and the fragment of
  // the entry address that hands it to the page ("#k=<key>").
  static constexpr std::string_view kKeyHeader = "X-Quelvar-Key";
  static constexpr std::string_view kKeyFragment = "#k=";

  // A page's file comes from the first of the folders that holds it (the
  // chosen skin, then the default one).
  explicit PageHost(std::vector<std::string> skinFolders, PageHostLimits limits = {});
  ~PageHost() override;

  // Listens on 127.0.0.1 on a free port.
  HRESULT Start();
  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string Origin() const;

  // How many entry tokens may wait for their browser at once; a new one
  // beyond them ends the oldest.
  static constexpr size_t kMaxEntryTokens = 16;

  // The address a browser opens to show the window's page: "/open" with a
  // new entry token, which lets in once, and the window's key in its
  // fragment. The browser comes from outside (a file, a command), so it
  // brings no SameSite=Strict cookie along even when it holds one already.
  // Empty for a window not added, or when no token can be had.
  std::string EntryAddress(std::string_view window, std::string_view page);

  // Only pages of open windows are served; each window gets a key of its own.
  void AddWindow(const std::string& window);
  void RemoveWindow(const std::string& window);

  int WaitFd() const override { return pollFd_; }
  bool ClaimSignal() override;
  // Does what the connections need now, without waiting.
  void Serve();
  // When Serve must run again though the descriptor stays quiet (time-outs).
  WaitTimeout NextTimeout() const;

  std::optional<PageRequest> TakeRequest();
  // Answers a taken request; one whose connection is gone is dropped.
  void Answer(uint64_t exchange, PageReply reply);

 private:
  struct Exchange;
  friend struct PageHostCallbacks;

  int OnRequest(MHD_Connection* connection, std::string_view url, std::string_view method,
                const char* uploadData, size_t* uploadSize, void** state);
  void OnCompleted(MHD_Connection* connection, void* state);
  void OnConnectionStarted(MHD_Connection* connection);
  void OnConnectionClosed(MHD_Connection* connection);
  int Refuse(MHD_Connection* connection, unsigned status);
  int AnswerOpen(MHD_Connection* connection);
  int AnswerSkinFile(MHD_Connection* connection, std::string_view relativePath);
  bool IsOurHost(MHD_Connection* connection) const;
  bool HasSessionCookie(MHD_Connection* connection) const;
  bool HasWindowKey(MHD_Connection* connection, std::string_view window) const;
  bool IsWindowPage(std::string_view target) const;
  // Makes the descriptor poll ready, for work the server has left or that an
  // answer has given it.
  void Wake();
  // Watches the connection of a handed exchange for the page hanging up.
  void WatchHangUp(Exchange& exchange);
  void UnwatchHangUp(Exchange& exchange);
  // Ends the exchanges whose pages hung up, telling the owner of those it took.
  void DropHungUp();
  // Ends the connections on the ledger's word: the server, reading their
  // end, closes them.
  static void EndConnections(const std::vector<int>& fds);
  void ResumeWith(Exchange& exchange, PageReply reply);

  std::vector<std::string> skinFolders_;
  PageHostLimits limits_;
  MHD_Daemon* daemon_ = nullptr;
  int pollFd_ = -1;  // ready when the server's own descriptor or wakeFd_ is
  int wakeFd_ = -1;
  uint16_t port_ = 0;
  std::deque<std::string> entryTokens_;  // unused, oldest first
  std::string sessionCookie_;
  std::map<std::string, std::string, std::less<>> windowKeys_;
  ConnectionLedger ledger_;
  uint64_t lastExchange_ = 0;
  std::unordered_map<uint64_t, Exchange*> waiting_;  // handed to the program, unanswered
  std::deque<PageRequest> requests_;
};

}  // namespace qv
