// The loopback end of an OAuth sign-in: a thread of its own listens on
// 127.0.0.1 and ::1 (the redirect address names "localhost"), gathers the
// browser's request line, lets the service's handler exchange the code, and
// sends the browser on to the product site's result page. Its done event
// tells the waiting side that the sign-in has an outcome; the outcome is
// read only after it, and the object is freed only after its thread joined.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Event.h"

namespace qv {

// What a sign-in ended with: `result` is empty on success, else the error
// text; the tokens are kept only on success.
struct OAuthOutcome {
  std::string code;
  std::string accessToken;
  std::string refreshToken;
  std::string result;
};

class COAuthListenerThread;
using OAuthRedirectHandler = std::function<bool(COAuthListenerThread&, const std::string&)>;

// Serves TCP connections on the loopback addresses; each connection's first
// request line (at most kRequestLimit bytes, gathered across receives) goes
// to OnRequest.
class CLoopbackServerThread {
 public:
  static constexpr size_t kRequestLimit = 1023;

  CLoopbackServerThread(int port, std::chrono::milliseconds wait, size_t clientLimit);
  virtual ~CLoopbackServerThread();
  CLoopbackServerThread(const CLoopbackServerThread&) = delete;
  CLoopbackServerThread& operator=(const CLoopbackServerThread&) = delete;

  // Binds, listens and starts the thread; false when the port cannot be had.
  bool Listen();
  // The port given, or the one the system chose for 0.
  int Port() const { return m_nPort; }
  // Set once the sign-in has an outcome, or when asked to stop.
  Event& DoneEvent() { return m_DoneEvent; }
  // Asks the thread to end and waits for it.
  void StopAndJoin();

 protected:
  // The request of one client; the client stays open until the thread ends.
  virtual void OnRequest(int client, const std::string& request) = 0;
  // The thread ended without any request: "timeout" or "error".
  virtual void OnGaveUp(std::string_view reason) = 0;

 private:
  struct Client {
    int fd;
    std::string received;
    bool answered = false;
  };

  void Run();
  void Accept(int listener);
  // False when the client is to be closed.
  bool OnClientEvent(Client& client);
  void CloseClient(size_t index);

  int m_nPort;
  std::chrono::milliseconds m_Wait;
  size_t m_nClientLimit;
  Event m_DoneEvent{EventReset::kManual};
  std::vector<int> m_Listeners;
  std::vector<Client> m_Clients;
  std::thread m_Thread;
};

class COAuthListenerThread final : public CLoopbackServerThread {
 public:
  // `resultHost` is the product site's host the browser is sent on to.
  COAuthListenerThread(int port, std::chrono::milliseconds wait, std::string serviceTag,
                       OAuthRedirectHandler handler, std::string resultHost);
  ~COAuthListenerThread() override;

  // A new state number for the authorisation address, from a new GUID.
  uint32_t MakeState();
  uint32_t State() const { return m_nState.load(); }
  const std::string& ServiceTag() const { return m_StrServiceTag; }

  // The handler's record; the first one stands.
  void SetOutcome(OAuthOutcome outcome);
  // Ends a sign-in from outside with the text (a newer one replaced it, the
  // application ends), unless it already has its outcome; waits for the thread.
  void Stop(std::string_view result);
  // Read after the done event.
  OAuthOutcome GetOutcome() const;
  std::string GetResult() const { return GetOutcome().result; }

  // The bytes the browser gets: a 301 to the result page.
  static std::string RedirectAnswer(std::string_view resultHost, std::string_view tag,
                                    bool success);

 private:
  void OnRequest(int client, const std::string& request) override;
  void OnGaveUp(std::string_view reason) override;

  std::string m_StrServiceTag;
  OAuthRedirectHandler m_Handler;
  std::string m_StrResultHost;
  // Made on the caller's thread while the listener thread may already read it.
  std::atomic<uint32_t> m_nState{0};
  mutable std::mutex m_Mutex;
  bool m_bHasOutcome = false;
  OAuthOutcome m_Outcome;
};

}  // namespace qv
