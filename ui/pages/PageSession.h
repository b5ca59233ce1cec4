// The page host as the user interface uses it: each window is a page in the
// user's browser, whose shim calls the program's members and runs the
// program's calls of its functions.
//
// A page waits in a synchronous "call" request while a member runs, and
// then hears nothing else: a call of a page function made meanwhile rides
// back as that request's answer, and the shim posts the function's answer
// as its next request, in which it waits again. A page that waits in no
// member is reached through the "events" request it keeps open, and posts
// the answer aside, listening again at once. A call that needs no answer
// (a notification) does not wait: it rides, with the others made before it
// and in their order, on whatever the page is sent next (a member's result,
// another call, or the events request of an idle page), and the page says
// only how one failed. Each call carries its number
// and its answer the same, so calls that nest, in the program's waits or in
// the page, each take their own answer. The program waits for an answer in
// a nested loop, which ends when the page goes, hangs up or stops asking: a
// live page always holds a request, so one that holds none for a while is
// gone without a word (its browser ended while the call was on its way).
#pragma once

#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/StdFunc.h"
#include "platform/PageEntry.h"
#include "platform/PageHost.h"
#include "platform/WaitableTimer.h"
#include "ui/bridge/ScriptCall.h"
#include "ui/bridge/ScriptValues.h"

class CPageSession : public CStdFunc {
  QV_DECLARE_CLASS(CPageSession, CStdFunc)
 public:
  // How long a page that went away may take to come back (a reload) before
  // its window counts as closed: a browser on a busy machine can take
  // seconds between the old document's hang-up and the new one's first ask.
  static constexpr std::chrono::seconds kGoneDelay{10};
  // How long a loaded page may hold no request before it counts as gone.
  static constexpr std::chrono::seconds kSilenceLimit{30};

  struct MemberCall {
    std::string window;
    CSPtr object;         // the object of the proxy the member was called on
    uint32_t handle = 0;  // that proxy's handle; the first one is the window's own object
    bool stale = false;   // the proxy's object has been destroyed since
    std::string member;
    std::vector<DaValue> arguments;
    std::vector<bool> unconverted;          // per argument: it has no counterpart here
    std::vector<uint32_t> argumentHandles;  // per argument: the handle of a proxy, else 0
  };
  struct MemberOutcome {
    qv::HRESULT code = qv::S_OK;
    std::string message;  // the error's text when code is a failure
    DaValue result;
    bool own = false;  // a result object is kept alive by its proxy
  };
  using MemberHandler = std::function<MemberOutcome(const MemberCall&)>;
  using WindowHandler = std::function<void(const std::string& window)>;
  using DialogHandler = std::function<void(const std::string& window, const qv::JsonValue& body)>;

  ~CPageSession() override;

  // Listens on loopback and joins the loop's wait set.
  bool Start(std::vector<std::string> skinFolders);
  void Stop();
  qv::PageHost* Host() { return m_pHost.get(); }

  void SetMemberHandler(MemberHandler handler) { m_MemberHandler = std::move(handler); }
  // Called on the next loop pass after a page has loaded, and after a page
  // went away and did not come back in time.
  void SetLoadedHandler(WindowHandler handler) { m_LoadedHandler = std::move(handler); }
  void SetGoneHandler(WindowHandler handler) { m_GoneHandler = std::move(handler); }
  // Called on the next loop pass with what the user did in a dialog drawn
  // in the page; the page does not wait for it.
  void SetDialogHandler(DialogHandler handler) { m_DialogHandler = std::move(handler); }
  // Another limit than kSilenceLimit, for tests.
  void SetSilenceLimit(std::chrono::milliseconds limit) { m_SilenceLimit = limit; }

  // A new window; its pages are served from now on, and their
  // window.external stands for `object`, the first handle of each page's
  // table (with none, the member handler answers for the window).
  std::string AddWindow(CFunc* object = nullptr);
  void RemoveWindow(const std::string& window);
  // Shows the page of the skin in the window, in a new browser window.
  qv::HRESULT OpenWindow(const std::string& window, std::string_view page,
                     const std::optional<qv::PagePlacement>& placement);
  bool IsLoaded(const std::string& window) const;
  // Where the page said its browser window was when it loaded or went.
  std::optional<qv::PagePlacement> ReportedPlacement(const std::string& window) const;
  // Where the bar of the page's split panes was when it loaded or went.
  std::optional<int> ReportedSplitterPosition(const std::string& window) const;
  // The window whose page loaded last and is still loaded; empty for none.
  std::string NewestLoadedWindow() const;

  // The code of a page call whose page went away before it answered.
  static constexpr qv::HRESULT kPageGone = static_cast<qv::HRESULT>(0x80004004);

  // Calls the page's function and waits for its answer. S_FALSE, without a
  // call, while the window shows no loaded page; kPageGone when the page
  // went away before it answered.
  qv::ScriptCallOutcome CallScript(const std::string& window, std::string_view function,
                                   const std::vector<DaValue>& arguments, bool own = false);
  // Calls the page's function without waiting for it: it reaches the page
  // before any call made after it, and a failure the page reports is shown
  // as an error from the loop. S_FALSE, without a call, while the window
  // shows no loaded page.
  qv::HRESULT NotifyScript(const std::string& window, std::string_view function,
                           const std::vector<DaValue>& arguments);

  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);

 private:
  // A call of a page function sent to the page and waiting for its answer.
  struct PendingCall {
    bool inside = false;  // sent inside a member call: answered there, synchronously
    bool answered = false;
    bool lost = false;  // the page went before it answered
    std::unique_ptr<qv::JsonValue> answer;
  };
  struct Page {
    bool loaded = false;
    std::optional<std::chrono::steady_clock::time_point> goneAt;
    std::optional<uint64_t> events;   // the open "events" request
    std::optional<uint64_t> blocked;  // the "call" request the page waits in
    // When the page last asked, or had the request it waited in answered.
    std::chrono::steady_clock::time_point heardAt = std::chrono::steady_clock::now();
    int members = 0;  // member calls of the page running; it hears only `blocked` then
    std::map<uint64_t, PendingCall> calls;  // by number
    std::vector<std::string> notes;         // notifications not yet sent, in their order
    // Notifications went out on the events request, and the page has not
    // asked again: it takes them up only once it has done what it is doing,
    // so later ones wait for that to keep their order.
    bool notesOut = false;
    qv::PageObjectTable objects;
    std::optional<qv::PagePlacement> placement;
    std::optional<int> splitter;
    uint64_t loadedAs = 0;  // the count of loads when this page last loaded
  };

  void Serve();
  // Between two pieces of a pass of the loop's work: the calls that only
  // read (or turn a message view's page) are served; any other waits, with
  // every later request of its page, for the loop.
  void ServeBetweenPieces();
  // `serve` of this session, for the loop to run later while the session lives.
  std::function<void()> WhileAlive(void (CPageSession::*serve)());
  void HandleRequest(qv::PageRequest request);
  // A page function's answer, posted aside (`inside` false) or in the
  // request the page then waits in; false for an answer no call waits for there.
  bool TakeAnswer(Page& page, uint64_t exchange, bool inside, qv::JsonValue& body);
  // The page can no longer answer the calls it was sent: it went, hung up
  // or loaded anew.
  static void LoseCalls(Page& page);
  // The page hung up or stopped asking: it may come back only as a page
  // loaded anew, and its window ends unless it does so soon.
  static void LosePage(Page& page);
  // A loaded page that has held no request for the limit.
  bool IsSilent(const Page& page, std::chrono::steady_clock::time_point now) const;
  // Answers the request the page waits in, which it then no longer holds;
  // the notifications not yet sent go with the answer, before it.
  void AnswerHeld(Page& page, std::optional<uint64_t>& held, std::string body);
  // An idle page that listens hears the notifications at once.
  void SendNotesIfIdle(Page& page);
  // The page reports how a notification failed.
  static void TakeNoteFailure(const qv::JsonValue& body, const qv::PageObjectTable& objects);
  void RunMember(const std::string& window, uint64_t exchange, const qv::JsonValue& call);
  void Reply(uint64_t exchange, std::string body, unsigned status = 200);
  // Whether a page was found silent or a window was closed.
  bool CloseGonePages();
  void ArmTimer();
  // Runs the loop nested until the page is ready for the caller; false when
  // it went away or the application is ending.
  bool WaitForPage(const std::string& window, const std::function<bool(Page&)>& ready);
  Page* FindPage(const std::string& window);

  std::unique_ptr<qv::PageHost> m_pHost;
  std::unique_ptr<qv::WaitableTimer> m_pTimer;
  uint64_t m_PieceServer = 0;
  std::deque<qv::PageRequest> m_Deferred;  // taken between pieces, in their order
  std::map<std::string, Page, std::less<>> m_Pages;
  uint64_t m_LastWindow = 0;
  uint64_t m_Loads = 0;
  uint64_t m_LastCall = 0;
  std::chrono::milliseconds m_SilenceLimit = kSilenceLimit;
  MemberHandler m_MemberHandler;
  WindowHandler m_LoadedHandler;
  WindowHandler m_GoneHandler;
  DialogHandler m_DialogHandler;
};
