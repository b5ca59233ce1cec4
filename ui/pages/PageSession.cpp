#include "ui/pages/PageSession.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"
#include "platform/MessageQueue.h"
#include "ui/PageClipboard.h"
#include "ui/menus/MenuItemCharacteristics.h"

QV_REGISTER_METHOD(CPageSession, OnWin32ObjectSignaled)

namespace {

constexpr std::string_view kIdle = R"({"idle":true})";
constexpr std::string_view kNothing = R"({"result":null})";

// A whole number from 1 to `largest`; 0 for anything else.
int64_t WholeMember(const qv::JsonValue& object, const char* name, double largest = 4294967295.0) {
  const auto found = object.members.find(name);
  if (found == object.members.end() || found->second->type != qv::JsonType::Number) return 0;
  const double number = found->second->number;
  if (number < 1 || number > largest || number != static_cast<double>(static_cast<int64_t>(number))) return 0;
  return static_cast<int64_t>(number);
}

// A call's number, as exact as a page's numbers are.
uint64_t CallNumber(const qv::JsonValue& body) {
  return static_cast<uint64_t>(WholeMember(body, "id", 9007199254740991.0));
}

// {"x":..,"y":..,"w":..,"h":..} of the page's report; none when a size is
// missing or not a whole positive number.
std::optional<qv::PagePlacement> ReadPlacement(std::string_view body) {
  const std::unique_ptr<qv::JsonValue> report = qv::JsonParse(body);
  if (!report || report->type != qv::JsonType::Object) return std::nullopt;
  const auto number = [&](const char* name) -> std::optional<int> {
    const auto found = report->members.find(name);
    if (found == report->members.end() || found->second->type != qv::JsonType::Number) return std::nullopt;
    const double value = found->second->number;
    if (value != static_cast<double>(static_cast<int>(value)) || value < -1e6 || value > 1e6) return std::nullopt;
    return static_cast<int>(value);
  };
  const auto x = number("x"), y = number("y"), w = number("w"), h = number("h");
  if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  return qv::PagePlacement{*x, *y, *w, *h};
}

// "splitter" of the page's report: where the bar of its split panes is, in
// whole pixels; none when the page has no such panes.
std::optional<int> ReadSplitterPosition(std::string_view body) {
  const std::unique_ptr<qv::JsonValue> report = qv::JsonParse(body);
  if (!report || report->type != qv::JsonType::Object) return std::nullopt;
  const auto found = report->members.find("splitter");
  if (found == report->members.end() || found->second->type != qv::JsonType::Number) return std::nullopt;
  const double value = found->second->number;
  if (value != static_cast<double>(static_cast<int>(value)) || value < 0 || value > 1e6) return std::nullopt;
  return static_cast<int>(value);
}

// What a loaded page is told: the key words whose presses it hands to the
// program instead of the browser, and the number of this load, which its
// "gone" names.
std::string LoadedReply(uint64_t load) {
  std::string reply = R"({"load":)" + std::to_string(load) + R"(,"keys":[)";
  if (const CMenuItemCharacteristics* table = CMenuItemCharacteristics::Shared()) {
    const char* separator = "";
    for (const uint32_t word : table->AcceleratorWords()) {
      reply += separator + std::to_string(word);
      separator = ",";
    }
  }
  return reply + "]}";
}

// Whether the body names a load other than the page's last one.
bool IsEarlierLoad(uint64_t lastLoad, std::string_view body) {
  const std::unique_ptr<qv::JsonValue> parsed = qv::JsonParse(body);
  if (!parsed || parsed->type != qv::JsonType::Object) return false;
  const auto load = parsed->members.find("load");
  return load != parsed->members.end() && load->second->type == qv::JsonType::Number &&
         load->second->number != static_cast<double>(lastLoad);
}

bool FlagMember(const qv::JsonValue& object, const char* name) {
  const auto found = object.members.find(name);
  return found != object.members.end() && found->second->type == qv::JsonType::Boolean &&
         found->second->flag;
}

// A key pressed in a page, as the key message the loop's accelerators take;
// nothing for a code that is no virtual-key code.
void PostKeyMessage(const qv::JsonValue& key) {
  const int64_t code = WholeMember(key, "code", 0xFFFF);
  if (code == 0) return;
  const bool alt = FlagMember(key, "alt");
  const uint64_t modifiers = (FlagMember(key, "shift") ? qv::kKeyShift : 0) |
                             (FlagMember(key, "ctrl") ? qv::kKeyCtrl : 0) | (alt ? qv::kKeyAlt : 0);
  CMessageLoop::Instance().Queue().Post(alt ? qv::kSysKeyDownMessage : qv::kKeyDownMessage,
                                        static_cast<uint64_t>(code), modifiers);
}

// The body (a JSON object) with the notifications before its own members,
// which the page runs first; the notifications are then sent.
std::string WithNotes(std::vector<std::string>& notes, std::string body) {
  if (notes.empty()) return body;
  std::string joined = R"({"notes":[)";
  for (const std::string& note : notes) {
    if (&note != &notes.front()) joined += ',';
    joined += note;
  }
  notes.clear();
  joined += ']';
  if (body.size() > 2) {
    joined += ',';
    joined.append(body, 1);
  } else {
    joined += '}';
  }
  return joined;
}

std::string_view TextMember(const qv::JsonValue& object, const char* name) {
  const auto found = object.members.find(name);
  return found != object.members.end() && found->second->type == qv::JsonType::String
             ? std::string_view(found->second->text)
             : std::string_view();
}

// Members a page may call between two pieces of a pass: they read, or turn
// the page of a message view, and never wait for a page.
bool ReadsOnly(const qv::JsonValue& call) {
  const std::string_view member = TextMember(call, "member");
  if (member == "GetFirst" || member == "GetNext" || member == "GetObjM" || member == "GetM" ||
      member == "objID" || member == "ObjByID" || member == "ToString" || member == "length" ||
      member.starts_with("Status"))
    return true;
  const auto arguments = call.members.find("args");
  if (arguments == call.members.end() || arguments->second->elements.empty()) return false;
  const qv::JsonValue& first = *arguments->second->elements.front();
  if (first.type != qv::JsonType::String) return false;
  if (member == "ServerGate") {
    // The request's functions whose names begin so only read.
    const std::unique_ptr<qv::JsonValue> request = qv::JsonParse(first.text);
    return request && request->type == qv::JsonType::Object && TextMember(*request, "m").starts_with("Get");
  }
  if (member != "Method0" && member != "Method1" && member != "Method1ID" && member != "Method2") return false;
  const std::string_view name = first.text;
  return name.starts_with("M_Get") || name.starts_with("M_Is") || name == "M_ToFilename" ||
         name == "M_SetFirstVisibleMessageByIndex" || name == "M_SetCollectionState";
}

// The window's number, as the program's window handles name it; 0 for a
// name that is none.
int64_t WindowNumber(const std::string& window) {
  int64_t number = 0;
  std::from_chars(window.data(), window.data() + window.size(), number);
  return number;
}

bool ServedBetweenPieces(const qv::PageRequest& request) {
  if (request.verb == "events") return true;
  if (request.verb != "call" && request.verb != "answer") return false;
  const std::unique_ptr<qv::JsonValue> body = qv::JsonParse(request.body);
  if (!body || body->type != qv::JsonType::Object) return false;
  return request.verb == "answer" || body->members.contains("answer") || ReadsOnly(*body);
}

}  // namespace

CPageSession::~CPageSession() { Stop(); }

bool CPageSession::Start(std::vector<std::string> skinFolders) {
  Stop();
  auto host = std::make_unique<qv::PageHost>(std::move(skinFolders));
  if (host->Start() < 0) return false;
  try {
    m_pTimer = std::make_unique<qv::WaitableTimer>();
  } catch (const std::system_error&) {
    return false;
  }
  m_pHost = std::move(host);
  if (!RegisterWin32Object(*m_pHost, this) || !RegisterWin32Object(*m_pTimer, this)) {
    Stop();
    return false;
  }
  m_PieceServer = CMessageLoop::Instance().AddPieceServer(WhileAlive(&CPageSession::ServeBetweenPieces));
  return true;
}

void CPageSession::Stop() {
  if (m_PieceServer) CMessageLoop::Instance().RemovePieceServer(std::exchange(m_PieceServer, 0));
  m_Deferred.clear();
  if (m_pTimer) UnregisterWin32Object(*m_pTimer);
  if (m_pHost) UnregisterWin32Object(*m_pHost);
  m_pHost.reset();
  m_pTimer.reset();
  m_Pages.clear();
}

std::string CPageSession::AddWindow(CFunc* object) {
  const std::string window = std::to_string(++m_LastWindow);
  m_Pages.emplace(window, Page{}).first->second.objects = qv::PageObjectTable(object);
  if (m_pHost) m_pHost->AddWindow(window);
  return window;
}

void CPageSession::RemoveWindow(const std::string& window) {
  Page* page = FindPage(window);
  if (!page) return;
  if (page->events) Reply(*page->events, std::string(kIdle));
  if (page->blocked) Reply(*page->blocked, std::string(kNothing));
  m_Pages.erase(window);
  if (m_pHost) m_pHost->RemoveWindow(window);
}

qv::HRESULT CPageSession::OpenWindow(const std::string& window, std::string_view page,
                                 const std::optional<qv::PagePlacement>& placement) {
  if (!m_pHost || !FindPage(window)) return qv::E_FAIL;
  const std::string address = m_pHost->EntryAddress(window, page);
  if (address.empty()) return qv::E_FAIL;
  return qv::OpenPageInBrowser(address, placement);
}

bool CPageSession::IsLoaded(const std::string& window) const {
  const auto found = m_Pages.find(window);
  return found != m_Pages.end() && found->second.loaded;
}

std::optional<qv::PagePlacement> CPageSession::ReportedPlacement(const std::string& window) const {
  const auto found = m_Pages.find(window);
  return found == m_Pages.end() ? std::nullopt : found->second.placement;
}

std::string CPageSession::NewestLoadedWindow() const {
  std::string newest;
  uint64_t newestLoad = 0;
  for (const auto& [window, page] : m_Pages) {
    if (page.loaded && page.loadedAs > newestLoad) {
      newest = window;
      newestLoad = page.loadedAs;
    }
  }
  return newest;
}

std::optional<int> CPageSession::ReportedSplitterPosition(const std::string& window) const {
  const auto found = m_Pages.find(window);
  return found == m_Pages.end() ? std::nullopt : found->second.splitter;
}

CPageSession::Page* CPageSession::FindPage(const std::string& window) {
  const auto found = m_Pages.find(window);
  return found == m_Pages.end() ? nullptr : &found->second;
}

void CPageSession::Reply(uint64_t exchange, std::string body, unsigned status) {
  if (m_pHost) m_pHost->Answer(exchange, qv::PageReply{status, "application/json", std::move(body)});
}

void CPageSession::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  const CSPtr held(this);
  Serve();
}

void CPageSession::Serve() {
  if (!m_pHost) return;
  m_pHost->Serve();
  bool dispatched = false;
  while (m_pHost) {
    std::optional<qv::PageRequest> request;
    if (!m_Deferred.empty()) {
      request = std::move(m_Deferred.front());
      m_Deferred.pop_front();
    } else {
      request = m_pHost->TakeRequest();
    }
    if (!request) break;
    dispatched = true;
    HandleRequest(std::move(*request));
  }
  const bool closed = CloseGonePages();
  ArmTimer();
  // A nested wait returns once something was dispatched or a page went, to look again.
  if (dispatched || closed) CMessageLoop::Instance().Queue().PostCall([] {});
}

std::function<void()> CPageSession::WhileAlive(void (CPageSession::*serve)()) {
  const CWPtr self(this);
  return [self, serve] {
    auto* session = static_cast<CPageSession*>(self.Get());
    if (!IsAliveObject(session)) return;
    const CSPtr held(session);
    (session->*serve)();
  };
}

void CPageSession::ServeBetweenPieces() {
  if (!m_pHost) return;
  m_pHost->Serve();
  const bool deferredBefore = !m_Deferred.empty();
  while (m_pHost) {
    std::optional<qv::PageRequest> request = m_pHost->TakeRequest();
    if (!request) break;
    // A page's requests keep their order, but a release asks nothing of
    // what comes after it.
    const bool pageWaits = std::any_of(m_Deferred.begin(), m_Deferred.end(), [&](const qv::PageRequest& kept) {
      return kept.window == request->window && kept.verb != "release";
    });
    if (pageWaits || !ServedBetweenPieces(*request)) {
      m_Deferred.push_back(std::move(*request));
      continue;
    }
    HandleRequest(std::move(*request));
  }
  // The loop serves what waits once the pass is over, though the host may
  // have nothing new to signal then.
  if (!deferredBefore && !m_Deferred.empty()) {
    CMessageLoop::Instance().Queue().PostCall(WhileAlive(&CPageSession::Serve));
  }
}

void CPageSession::HandleRequest(qv::PageRequest request) {
  Page* page = FindPage(request.window);
  if (!page) {
    Reply(request.exchange, "{}", 404);
    return;
  }
  const std::string window = request.window;
  // What the page asks for, and what that posts, acts for its window: a box
  // it raises opens there.
  const qv::ScopedMessageOrigin acting(WindowNumber(window));
  if (request.verb != "dropped") page->heardAt = std::chrono::steady_clock::now();
  // A reload's "gone" may come after the new document's "loaded": the earlier
  // document went, not the page.
  if (request.verb == "gone" && IsEarlierLoad(page->loadedAs, request.body)) {
    Reply(request.exchange, "{}");
    return;
  }
  if (request.verb == "loaded" || request.verb == "gone") {
    if (auto placement = ReadPlacement(request.body)) page->placement = placement;
    if (auto splitter = ReadSplitterPosition(request.body)) page->splitter = splitter;
  }
  if (request.verb == "dropped") {
    // The page hung up on a request it waited in: it is going, or its
    // browser has ended, and may come back only as a page loaded anew.
    const bool waitedIn = page->events == request.exchange || page->blocked == request.exchange;
    if (!waitedIn) return;
    if (page->events == request.exchange) page->events.reset();
    if (page->blocked == request.exchange) page->blocked.reset();
    LosePage(*page);
    return;
  }
  if (request.verb == "loaded") {
    // A new document: what waits is the document's before, which is gone.
    LoseCalls(*page);
    page->members = 0;
    if (page->events) Reply(*std::exchange(page->events, std::nullopt), std::string(kIdle));
    if (page->blocked) Reply(*std::exchange(page->blocked, std::nullopt), std::string(kNothing));
    page->loaded = true;
    page->loadedAs = ++m_Loads;
    page->goneAt.reset();
    Reply(request.exchange, LoadedReply(page->loadedAs));
    const CWPtr self(this);
    CMessageLoop::Instance().Queue().PostCall([self, window] {
      auto* session = static_cast<CPageSession*>(self.Get());
      if (IsAliveObject(session) && session->IsLoaded(window) && session->m_LoadedHandler) {
        session->m_LoadedHandler(window);
      }
    });
    return;
  }
  if (request.verb == "gone") {
    // A reload sends "gone" and then "loaded"; only a page that stays away is closed.
    page->loaded = false;
    page->goneAt = std::chrono::steady_clock::now() + kGoneDelay;
    LoseCalls(*page);
    page->objects.ReleaseAll();
    if (page->events) Reply(*std::exchange(page->events, std::nullopt), std::string(kIdle));
    Reply(request.exchange, "{}");
    return;
  }
  if (request.verb == "events") {
    // Held until the program calls the page: a page that waits in a dialog
    // of its own keeps asking so, and a page that goes hangs it up.
    if (page->events) Reply(*page->events, std::string(kIdle));
    page->events = request.exchange;
    page->notesOut = false;
    SendNotesIfIdle(*page);
    return;
  }
  const std::unique_ptr<qv::JsonValue> body = qv::JsonParse(request.body);
  if (!body || body->type != qv::JsonType::Object) {
    Reply(request.exchange, "{}", 400);
    return;
  }
  if (request.verb == "release") {
    const auto ids = body->members.find("ids");
    if (ids != body->members.end()) {
      for (const auto& id : ids->second->elements) {
        if (id->type == qv::JsonType::Number && id->number >= 1 && id->number <= 4294967295.0) {
          page->objects.Release(static_cast<uint32_t>(id->number));
        }
      }
    }
    Reply(request.exchange, "{}");
    return;
  }
  if (request.verb == "key") {
    PostKeyMessage(*body);
    Reply(request.exchange, "{}");
    return;
  }
  if (request.verb == "clipboard") {
    // What the system clipboard held when the page gained focus: another
    // instance's copy becomes this one's.
    Reply(request.exchange, "{}");
    CMessageLoop::Instance().Queue().PostCall([text = request.body] {
      if (const std::unique_ptr<qv::JsonValue> report = qv::JsonParse(text)) qv::TakeClipboardReport(*report);
    });
    return;
  }
  if (request.verb == "dialog") {
    Reply(request.exchange, "{}");
    const CWPtr self(this);
    CMessageLoop::Instance().Queue().PostCall([self, window, text = request.body] {
      auto* session = static_cast<CPageSession*>(self.Get());
      const std::unique_ptr<qv::JsonValue> event = qv::JsonParse(text);
      if (event && IsAliveObject(session) && session->IsLoaded(window) && session->m_DialogHandler) {
        const DialogHandler handler = session->m_DialogHandler;
        handler(window, *event);
      }
    });
    return;
  }
  if (request.verb == "answer" && body->members.contains("note")) {
    Reply(request.exchange, "{}");
    TakeNoteFailure(*body, page->objects);
    return;
  }
  if (request.verb == "answer" || body->members.contains("answer")) {
    if (!TakeAnswer(*page, request.exchange, request.verb == "call", *body)) Reply(request.exchange, "{}", 409);
    return;
  }
  // A page makes one member call at a time: another would leave a request
  // that no one answers.
  if (page->blocked) {
    Reply(request.exchange, "{}", 409);
    return;
  }
  RunMember(window, request.exchange, *body);
}

bool CPageSession::TakeAnswer(Page& page, uint64_t exchange, bool inside, qv::JsonValue& body) {
  // The page answers only what it was asked, once, and where: a call sent
  // inside a member call is answered in the request the page waits in next.
  const auto call = page.calls.find(CallNumber(body));
  const auto answer = body.members.find("answer");
  if (call == page.calls.end() || call->second.answered || call->second.lost || call->second.inside != inside ||
      answer == body.members.end() || (inside && page.blocked)) {
    return false;
  }
  call->second.answered = true;
  call->second.answer = std::move(answer->second);
  if (inside)
    page.blocked = exchange;
  else
    Reply(exchange, "{}");
  return true;
}

void CPageSession::TakeNoteFailure(const qv::JsonValue& body, const qv::PageObjectTable& objects) {
  const auto function = body.members.find("note");
  const auto answer = body.members.find("answer");
  if (function->second->type != qv::JsonType::String || answer == body.members.end()) return;
  const qv::ScriptCallOutcome outcome = qv::ReadScriptAnswer(function->second->text, answer->second.get(), objects);
  if (outcome.code >= 0) return;
  // Reported as the loop's own work, as a failed call of a page function is.
  CMessageLoop::Instance().Queue().PostCall([code = outcome.code, text = outcome.error] {
    AddHResultErrorMessage(static_cast<uint32_t>(code), text);
  });
}

void CPageSession::LoseCalls(Page& page) {
  for (auto& [number, call] : page.calls) {
    if (!call.answered) call.lost = true;
  }
  page.notes.clear();
  page.notesOut = false;
}

void CPageSession::LosePage(Page& page) {
  page.loaded = false;
  LoseCalls(page);
  if (!page.goneAt) page.goneAt = std::chrono::steady_clock::now() + kGoneDelay;
}

bool CPageSession::IsSilent(const Page& page, std::chrono::steady_clock::time_point now) const {
  return page.loaded && !page.events && !page.blocked && now - page.heardAt >= m_SilenceLimit;
}

void CPageSession::AnswerHeld(Page& page, std::optional<uint64_t>& held, std::string body) {
  // Notifications sent on the events request run once the page has done
  // what it is doing: later ones wait for its next events request.
  const bool onEvents = &held == &page.events;
  if (onEvents || !page.notesOut) {
    page.notesOut = onEvents && !page.notes.empty();
    body = WithNotes(page.notes, std::move(body));
  }
  Reply(*std::exchange(held, std::nullopt), std::move(body));
  // A live page asks again at once.
  page.heardAt = std::chrono::steady_clock::now();
}

void CPageSession::SendNotesIfIdle(Page& page) {
  if (!page.notes.empty() && page.members == 0 && !page.blocked && page.events)
    AnswerHeld(page, page.events, "{}");
}

void CPageSession::RunMember(const std::string& window, uint64_t exchange, const qv::JsonValue& call) {
  Page* page = FindPage(window);
  page->blocked = exchange;
  ++page->members;
  MemberCall member;
  member.window = window;
  if (const auto name = call.members.find("member");
      name != call.members.end() && name->second->type == qv::JsonType::String) {
    member.member = name->second->text;
  }
  // A call that names no object is one on window.external.
  member.handle = call.members.contains("object")
                      ? static_cast<uint32_t>(WholeMember(call, "object"))
                      : qv::PageObjectTable::kWindowHandle;
  if (page->objects.External(member.handle)) {
    member.object = page->objects.Find(member.handle);
    member.stale = !member.object;
  } else if (member.handle != qv::PageObjectTable::kWindowHandle) {
    Reply(exchange, R"({"error":-2147024809,"message":"The object is gone"})");
    page->blocked.reset();
    --page->members;
    return;
  }
  if (const auto arguments = call.members.find("args"); arguments != call.members.end()) {
    for (const auto& argument : arguments->second->elements) {
      DaValue value;
      member.unconverted.push_back(!qv::ReadScriptValue(*argument, page->objects, value));
      member.argumentHandles.push_back(static_cast<uint32_t>(WholeMember(*argument, "external")));
      member.arguments.push_back(std::move(value));
    }
  }
  MemberOutcome outcome;
  if (m_MemberHandler) {
    const MemberHandler handler = m_MemberHandler;
    outcome = handler(member);
  } else {
    outcome.code = qv::E_NOTIMPL;
  }
  // The member may have waited for pages; the page may have gone meanwhile,
  // and it waits now in the request that carried its last answer. A page
  // loaded anew since counts its members afresh.
  page = FindPage(window);
  if (page && page->members > 0) --page->members;
  if (!page || !page->blocked) return;
  std::string reply;
  if (outcome.code < 0) {
    reply = "{\"error\":" + std::to_string(outcome.code) + ",\"message\":";
    qv::AppendJsonString(reply, outcome.message);
    reply += "}";
  } else {
    reply = "{\"result\":";
    if (!qv::AppendScriptValue(reply, outcome.result, outcome.own, page->objects)) reply += "null";
    reply += "}";
  }
  AnswerHeld(*page, page->blocked, std::move(reply));
}

bool CPageSession::CloseGonePages() {
  const auto now = std::chrono::steady_clock::now();
  bool lost = false;
  std::vector<std::string> closed;
  for (auto& [window, page] : m_Pages) {
    if (IsSilent(page, now)) {
      LosePage(page);
      lost = true;
    }
    if (page.goneAt && now >= *page.goneAt) closed.push_back(window);
  }
  for (const std::string& window : closed) {
    Page* page = FindPage(window);
    if (!page) continue;
    page->goneAt.reset();
    if (m_GoneHandler) {
      const WindowHandler handler = m_GoneHandler;
      handler(window);
    }
  }
  return lost || !closed.empty();
}

void CPageSession::ArmTimer() {
  if (!m_pHost || !m_pTimer) return;
  auto next = std::chrono::milliseconds(m_pHost->NextTimeout());
  const auto now = std::chrono::steady_clock::now();
  const auto consider = [&](std::chrono::steady_clock::time_point due) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::max(due - now, now - now));
    if (next == qv::kWaitForever || left < next) next = left;
  };
  for (const auto& [window, page] : m_Pages) {
    if (page.goneAt) consider(*page.goneAt);
    if (page.loaded && !page.events && !page.blocked) consider(page.heardAt + m_SilenceLimit);
  }
  if (next == qv::kWaitForever) {
    m_pTimer->Cancel();
    return;
  }
  // The timer counts in 100-nanosecond units; 0 would never fire.
  m_pTimer->SetRelative(std::max<uint64_t>(1, static_cast<uint64_t>(next.count()) * 10000));
}

bool CPageSession::WaitForPage(const std::string& window, const std::function<bool(Page&)>& ready) {
  // Waiting runs the loop, which must not turn in the middle of a pass.
  if (CMessageLoop::Instance().IsBetweenPieces()) return false;
  for (;;) {
    Page* page = FindPage(window);
    if (!page || !m_pHost) return false;
    if (ready(*page)) return true;
    if (page->goneAt) return false;
    // A key pressed meanwhile is the user's, for the accelerators once the
    // program is no longer waiting.
    if (!CMessageLoop::Instance().RunNestedWaitLoop(CMessageLoop::NestedKeys::kKeepForTheOuterLoop))
      return false;
  }
}

qv::ScriptCallOutcome CPageSession::CallScript(const std::string& window, std::string_view function,
                                               const std::vector<DaValue>& arguments, bool own) {
  qv::ScriptCallOutcome outcome;
  Page* page = FindPage(window);
  if (!page || !page->loaded) {
    outcome.code = qv::S_FALSE;
    return outcome;
  }
  const uint64_t number = ++m_LastCall;
  std::string message;
  if (!qv::WriteScriptCall(function, arguments, own, number, page->objects, message)) {
    outcome.code = qv::S_FALSE;
    return outcome;
  }
  const CSPtr held(this);
  outcome.code = kPageGone;
  // Inside a member call the page hears only the request it waits in; that
  // request may be out with an earlier call, whose answer brings it back.
  const auto canHear = [](Page& waiting) {
    return waiting.blocked.has_value() || (waiting.members == 0 && waiting.events.has_value());
  };
  if (!WaitForPage(window, canHear)) return outcome;
  page = FindPage(window);
  const bool inside = page->blocked.has_value();
  page->calls[number].inside = inside;
  AnswerHeld(*page, inside ? page->blocked : page->events, std::move(message));
  const auto settled = [number](Page& waiting) {
    const auto call = waiting.calls.find(number);
    return call == waiting.calls.end() || call->second.answered || call->second.lost;
  };
  const bool waited = WaitForPage(window, settled);
  // A call made by work that ran inside an earlier call's wait (a timer) may
  // have taken the wake-up of that call's answer: the earlier wait looks again.
  CMessageLoop::Instance().Queue().PostCall([] {});
  page = FindPage(window);
  if (!page) return outcome;
  const auto call = page->calls.extract(number);
  if (!waited || call.empty() || !call.mapped().answered) return outcome;
  return qv::ReadScriptAnswer(function, call.mapped().answer.get(), page->objects);
}

qv::HRESULT CPageSession::NotifyScript(const std::string& window, std::string_view function,
                                       const std::vector<DaValue>& arguments) {
  Page* page = FindPage(window);
  std::string message;
  if (!page || !page->loaded ||
      !qv::WriteScriptCall(function, arguments, false, ++m_LastCall, page->objects, message)) {
    return qv::S_FALSE;
  }
  page->notes.push_back(std::move(message));
  SendNotesIfIdle(*page);
  return qv::S_OK;
}
