// The page host: the program's windows are pages of its skin folder, served
// on 127.0.0.1 to the user's browser. The server runs on the thread that owns
// it, from that thread's wait loop: its descriptor polls ready when a
// connection needs work, Serve does the work without blocking, and the
// requests meant for the program wait in a queue until the owner answers
// them, so a nested wait may serve the host again meanwhile.
//
// Every request names our host and port, comes without a foreign Origin and
// carries the session cookie; the cookie is had once per run, for the entry
// token, at "/open". Pages are "/w/<window>/<file of the skin>"; the page
// calls the program with POST "/w/<window>/<verb>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/ErrorCodes.h"
#include "platform/Waitable.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace qv {

struct PageHostLimits {
  size_t maxBodyBytes = size_t{1} << 20;
  size_t maxHeaderBytes = 64 * 1024;
  unsigned maxConnections = 64;
  unsigned idleTimeoutSeconds = 30;
};

// A page's call of the program, waiting for its answer.
struct PageRequest {
  uint64_t exchange = 0;
  std::string window;
  std::string verb;  // "call", "events", "loaded", "gone" or "release"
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

  explicit PageHost(std::string skinFolder, PageHostLimits limits = {});
  ~PageHost() override;

  // Listens on 127.0.0.1 on a free port.
  HRESULT Start();
  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string Origin() const;

  // The address a browser opens to show the window's page: through "/open"
  // with the entry token while it is unused, the page itself afterwards.
  std::string EntryAddress(std::string_view window, std::string_view page) const;
  bool EntryTokenUsed() const { return entryTokenUsed_; }

  // Only pages of open windows are served.
  void AddWindow(const std::string& window);
  void RemoveWindow(const std::string& window);

  int WaitFd() const override;
  bool ClaimSignal() override { return true; }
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
  void OnCompleted(void* state);
  int Refuse(MHD_Connection* connection, unsigned status);
  int AnswerOpen(MHD_Connection* connection);
  int AnswerSkinFile(MHD_Connection* connection, std::string_view relativePath);
  bool IsOurHost(MHD_Connection* connection) const;
  bool HasSessionCookie(MHD_Connection* connection) const;
  bool IsWindowPage(std::string_view target) const;

  std::string skinFolder_;
  PageHostLimits limits_;
  MHD_Daemon* daemon_ = nullptr;
  uint16_t port_ = 0;
  std::string entryToken_;
  std::string sessionCookie_;
  bool entryTokenUsed_ = false;
  std::set<std::string, std::less<>> windows_;
  uint64_t lastExchange_ = 0;
  std::unordered_map<uint64_t, Exchange*> waiting_;  // handed to the program, unanswered
  std::deque<PageRequest> requests_;
};

}  // namespace qv
