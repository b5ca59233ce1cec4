#include "platform/PageHost.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/PageSecret.h"
#include "platform/SkinFile.h"
#include "platform/Text.h"

namespace qv {
namespace {

// The verbs a page may post. "dropped" is not among them: the host itself queues a request of that
// name when a client goes away, and a page that posted it would get 404.
constexpr std::string_view kPageVerbs[] = {"call", "answer", "events", "loaded", "gone", "release", "key",
                                           "dialog", "clipboard"};
constexpr std::string_view kWindowPrefix = "/w/";

// Moves the entry page on by script: a redirect would arrive as a navigation
// from another site, which leaves the new SameSite=Strict cookie behind. The
// fragment, which holds the window's key, goes along; no server sees it.
constexpr std::string_view kEntryScript =
    "document.addEventListener('DOMContentLoaded', function () {\n"
    "  location.replace(document.getElementById('next').getAttribute('href') + location.hash);\n"
    "});\n";

// Room above the connection bound, so the server still takes the connection
// that makes the ledger end the one that has waited longest.
constexpr unsigned kConnectionsBeyondTheBound = 4;

bool IsPageVerb(std::string_view verb) {
  return std::find(std::begin(kPageVerbs), std::end(kPageVerbs), verb) != std::end(kPageVerbs);
}

std::string EscapedForHtml(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string EscapedForQuery(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : text) {
    // For a blank, byte 0x20, the two halves give the digits 2 and 0, so "a b" becomes "a%20b".
    // The byte is unsigned because a negative char would be out of range for isalnum and for the
    // digit table.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '/' || c == '.' || c == '-' || c == '_') {
      escaped += c;
    } else {
      escaped += '%';
      escaped += kDigits[byte >> 4];
      escaped += kDigits[byte & 0x0F];
    }
  }
  return escaped;
}

// The window and the rest of "/w/<window>/<rest>"; false for any other path.
bool SplitWindowPath(std::string_view path, std::string_view& window, std::string_view& rest) {
  if (!path.starts_with(kWindowPrefix)) return false;
  path.remove_prefix(kWindowPrefix.size());
  const size_t slash = path.find('/');
  // "/w/7/call" gives window "7" and rest "call"; "/w/7" has no second slash and "/w//call" names
  // no window, so both fail. The two views point into the path and live no longer than it does.
  if (slash == std::string_view::npos || slash == 0) return false;
  window = path.substr(0, slash);
  rest = path.substr(slash + 1);
  return true;
}

int SocketOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  return info ? info->connect_fd : -1;
}

// The client's IPv4 address, in network order; 0 when unknown.
uint32_t PeerOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr || info->client_addr->sa_family != AF_INET) return 0;
  return reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr.s_addr;
}

std::string_view HeaderValue(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value ? std::string_view(value) : std::string_view();
}

bool HasHeader(MHD_Connection* connection, const char* name) {
  return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name) != nullptr;
}

// What every answer says: never stored, only our own scripts, never framed,
// and no address of ours (the entry page's holds the token) passed on.
void AddCommonHeaders(MHD_Response* response) {
  MHD_add_response_header(response, "Cache-Control", "no-store");
  MHD_add_response_header(response, "Content-Security-Policy",
                          "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
  MHD_add_response_header(response, "X-Frame-Options", "DENY");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
}

int Queue(MHD_Connection* connection, unsigned status, std::string_view contentType, std::string_view body,
          const std::string* cookie = nullptr) {
  // The body is copied, so callers may pass a string that dies on return.
  MHD_Response* response =
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  AddCommonHeaders(response);
  MHD_add_response_header(response, "Content-Type", std::string(contentType).c_str());
  if (cookie) MHD_add_response_header(response, "Set-Cookie", cookie->c_str());
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return queued;
}

const char* StatusText(unsigned status) {
  switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    default: return "Error";
  }
}

}  // namespace

// One post from its accepted head to its end. OnRequest creates it and leaves it in the server's
// per-request state, and OnCompleted deletes it; waiting_ only borrows the pointer. Answer knows
// it by number, since the object can be gone by the time a reply comes.
struct PageHost::Exchange {
  uint64_t id = 0;
  MHD_Connection* connection = nullptr;
  int watchedFd = -1;  // the connection's socket while the host watches it
  std::string window;
  std::string verb;
  std::string body;
  bool handed = false;
  std::optional<PageReply> reply;
};

struct PageHostCallbacks {
  static MHD_Result OnRequest(void* host, MHD_Connection* connection, const char* url, const char* method,
                              const char*, const char* uploadData, size_t* uploadSize, void** state) {
    return static_cast<MHD_Result>(static_cast<PageHost*>(host)->OnRequest(
        connection, url ? url : "", method ? method : "", uploadData, uploadSize, state));
  }
  static void OnCompleted(void* host, MHD_Connection* connection, void** state, MHD_RequestTerminationCode) {
    static_cast<PageHost*>(host)->OnCompleted(connection, *state);
    *state = nullptr;
  }
  static void OnConnection(void* host, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      static_cast<PageHost*>(host)->OnConnectionStarted(connection);
    } else {
      static_cast<PageHost*>(host)->OnConnectionClosed(connection);
    }
  }
};

PageHost::PageHost(std::vector<std::string> skinFolders, PageHostLimits limits)
    : skinFolders_(std::move(skinFolders)),
      limits_(limits),
      ledger_({limits.maxConnections, limits.maxConnectionsPerPeer, std::chrono::seconds(limits.requestSeconds)}) {}

PageHost::~PageHost() {
  if (pollFd_ >= 0) close(pollFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
  if (!daemon_) return;
  // A connection left suspended would never close; each gets a last answer.
  for (auto& [id, exchange] : waiting_) ResumeWith(*exchange, PageReply{503, "text/plain", "Service Unavailable"});
  waiting_.clear();
  // One pass lets the resumed connections queue their last answers before the server stops.
  MHD_run(daemon_);
  MHD_stop_daemon(daemon_);
}

HRESULT PageHost::Start() {
  if (daemon_) return S_OK;
  sessionCookie_ = NewPageSecret();
  if (sessionCookie_.empty()) return E_FAIL;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  // No error log: a logged request line could hold the entry token.
  daemon_ = MHD_start_daemon(
      MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &PageHostCallbacks::OnRequest, this,
      MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_CONNECTION_LIMIT,
      limits_.maxConnections + kConnectionsBeyondTheBound, MHD_OPTION_CONNECTION_TIMEOUT,
      limits_.idleTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.maxHeaderBytes,
      MHD_OPTION_NOTIFY_COMPLETED, &PageHostCallbacks::OnCompleted, this, MHD_OPTION_NOTIFY_CONNECTION,
      &PageHostCallbacks::OnConnection, this, MHD_OPTION_END);
  if (!daemon_) return E_FAIL;
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info ? info->port : 0;
  const MHD_DaemonInfo* server = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
  pollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event readable{};
  readable.events = EPOLLIN;
  readable.data.u64 = 0;  // the exchanges' sockets are tagged with their numbers
  // Only pollFd_ has to be waited on: it turns readable when the server's own epoll set or the
  // wake counter does. Should a part be lacking, the server is stopped again, so a set daemon_
  // means a complete setup.
  const bool joined = port_ != 0 && server && pollFd_ >= 0 && wakeFd_ >= 0 &&
                      epoll_ctl(pollFd_, EPOLL_CTL_ADD, server->epoll_fd, &readable) == 0 &&
                      epoll_ctl(pollFd_, EPOLL_CTL_ADD, wakeFd_, &readable) == 0;
  if (!joined) {
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

std::string PageHost::Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Each call makes a new token for a single entry. When the list is full the oldest unused token
// goes, so an address handed out long before may get 403. An unknown window or one without a key
// gives an empty string. Page "main.htm" of window "7" becomes "to=/w/7/main.htm", and the
// window's key follows in the fragment.
std::string PageHost::EntryAddress(std::string_view window, std::string_view page) {
  const auto key = windowKeys_.find(window);
  if (key == windowKeys_.end() || key->second.empty()) return {};
  std::string token = NewPageSecret();
  if (token.empty()) return {};
  if (entryTokens_.size() == kMaxEntryTokens) entryTokens_.pop_front();
  entryTokens_.push_back(token);
  const std::string target = std::string(kWindowPrefix) + std::string(window) + "/" + std::string(page);
  return Concatenated(Origin(), "/open?t=", token, "&to=", EscapedForQuery(target), kKeyFragment, key->second);
}

// A key left empty (the system gave no random bytes) lets no call in.
void PageHost::AddWindow(const std::string& window) { windowKeys_.emplace(window, NewPageSecret()); }

// After this the window's pages and posts get 404. A token handed out earlier still matches but
// fails the target check, and a request already taken can still be answered by its number.
void PageHost::RemoveWindow(const std::string& window) { windowKeys_.erase(window); }

void PageHost::EndConnections(const std::vector<int>& fds) {
  // Shut down, not closed: the server owns the descriptor and closes it once it sees the end, and
  // closing here could hit a number already used again.
  for (const int fd : fds) shutdown(fd, SHUT_RDWR);
}

void PageHost::OnConnectionStarted(MHD_Connection* connection) {
  EndConnections(ledger_.Opened(connection, SocketOf(connection), PeerOf(connection),
                                ConnectionLedger::Clock::now()));
}

void PageHost::OnConnectionClosed(MHD_Connection* connection) { ledger_.Closed(connection); }

void PageHost::ResumeWith(Exchange& exchange, PageReply reply) {
  // The reply has to be in place before the resume, as the server then calls OnRequest again,
  // which sends it. Callers that go on running must also Wake, or the resumed connection could
  // wait for the next unrelated event.
  exchange.reply = std::move(reply);
  ledger_.Waiting(exchange.connection, ConnectionLedger::Clock::now());
  MHD_resume_connection(exchange.connection);
}

bool PageHost::ClaimSignal() {
  uint64_t count = 0;
  // Nothing to read means no wake was pending: the server's descriptor polled ready.
  while (wakeFd_ >= 0 && read(wakeFd_, &count, sizeof count) > 0) {
  }
  return true;
}

void PageHost::Wake() {
  const uint64_t one = 1;
  // A full counter is still a pending wake.
  while (wakeFd_ >= 0 && write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void PageHost::WatchHangUp(Exchange& exchange) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(exchange.connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (!info || info->connect_fd < 0) return;
  epoll_event hangUp{};
  // A suspended connection is not read by the server, so this watch is what shows that the client
  // has closed its side. If it cannot be set, watchedFd stays -1 and the exchange waits for its
  // answer.
  hangUp.events = EPOLLRDHUP;
  hangUp.data.u64 = exchange.id;
  if (epoll_ctl(pollFd_, EPOLL_CTL_ADD, info->connect_fd, &hangUp) == 0) exchange.watchedFd = info->connect_fd;
}

void PageHost::UnwatchHangUp(Exchange& exchange) {
  if (exchange.watchedFd < 0) return;
  epoll_ctl(pollFd_, EPOLL_CTL_DEL, exchange.watchedFd, nullptr);
  exchange.watchedFd = -1;
}

void PageHost::DropHungUp() {
  epoll_event ready[16];
  // The wait of zero only collects what is ready now, at most 16 events; others stay ready for the
  // next pass, and a failure gives -1 and skips the loop.
  const int count = epoll_wait(pollFd_, ready, static_cast<int>(std::size(ready)), 0);
  for (int i = 0; i < count; ++i) {
    const auto found = waiting_.find(ready[i].data.u64);
    if (ready[i].data.u64 == 0 || found == waiting_.end()) continue;
    Exchange* dropped = found->second;
    waiting_.erase(found);
    // The hang-up stays ready for as long as it is watched and would wake the owner over and over.
    UnwatchHangUp(*dropped);
    const size_t queued = std::erase_if(
        requests_, [&](const PageRequest& request) { return request.exchange == dropped->id; });
    // A request still queued was just removed and nobody needs to hear of it. One already taken is
    // followed by "dropped" under the same number, so its taker can stop the work.
    if (queued == 0) requests_.push_back({dropped->id, dropped->window, "dropped", {}});
    // Resumed, the server finds the connection closed and ends it.
    ResumeWith(*dropped, PageReply{503, "text/plain", "Service Unavailable"});
    Wake();
  }
}

void PageHost::Serve() {
  if (!daemon_) return;
  // Claimed before the work, so that a Wake raised during this pass is still pending when the
  // owner waits again.
  ClaimSignal();
  DropHungUp();
  EndConnections(ledger_.Overdue(ConnectionLedger::Clock::now()));
  MHD_run(daemon_);
  // A resumed connection takes more than one pass, and the server's own
  // descriptor does not tell when it has work left over.
  MHD_UNSIGNED_LONG_LONG milliseconds = 1;
  if (MHD_get_timeout(daemon_, &milliseconds) == MHD_YES && milliseconds == 0) Wake();
}

WaitTimeout PageHost::NextTimeout() const {
  if (!daemon_) return kWaitForever;
  WaitTimeout next = kWaitForever;
  MHD_UNSIGNED_LONG_LONG milliseconds = 0;
  if (MHD_get_timeout(daemon_, &milliseconds) == MHD_YES) next = WaitTimeout(static_cast<long long>(milliseconds));
  if (const auto deadline = ledger_.NextDeadline()) {
    // Rounded up, so 0.4 ms left becomes 1 ms; rounded down to 0 the owner would spin until the
    // deadline. A deadline already past counts as 0.
    const auto left = std::chrono::ceil<WaitTimeout>(
        std::max(*deadline - ConnectionLedger::Clock::now(), ConnectionLedger::Clock::duration::zero()));
    if (next == kWaitForever || left < next) next = left;
  }
  return next;
}

// Hands out requests in the order they were queued, "dropped" notes among them. A request other
// than those keeps its connection suspended until Answer is called with its number or the client
// goes.
std::optional<PageRequest> PageHost::TakeRequest() {
  if (requests_.empty()) return std::nullopt;
  PageRequest request = std::move(requests_.front());
  requests_.pop_front();
  return request;
}

void PageHost::Answer(uint64_t exchange, PageReply reply) {
  const auto found = waiting_.find(exchange);
  // The client may have gone, or the answer been given already; the late reply is thrown away.
  if (found == waiting_.end()) return;
  Exchange* waiting = found->second;
  waiting_.erase(found);
  UnwatchHangUp(*waiting);
  ResumeWith(*waiting, std::move(reply));
  Wake();
}

bool PageHost::IsOurHost(MHD_Connection* connection) const {
  // A name other than our address is a page of another site reaching us
  // through a name it rebound to 127.0.0.1.
  return HeaderValue(connection, MHD_HTTP_HEADER_HOST) == "127.0.0.1:" + std::to_string(port_);
}

bool PageHost::HasSessionCookie(MHD_Connection* connection) const {
  const char* offered =
      MHD_lookup_connection_value(connection, MHD_COOKIE_KIND, std::string(kCookieName).c_str());
  return offered && MatchesPageSecret(sessionCookie_, offered);
}

bool PageHost::HasWindowKey(MHD_Connection* connection, std::string_view window) const {
  const auto key = windowKeys_.find(window);
  const char* offered = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, std::string(kKeyHeader).c_str());
  return key != windowKeys_.end() && offered && MatchesPageSecret(key->second, offered);
}

bool PageHost::IsWindowPage(std::string_view target) const {
  std::string_view window, rest;
  return SplitWindowPath(target, window, rest) && windowKeys_.contains(window) && IsSkinRelativePath(rest);
}

int PageHost::Refuse(MHD_Connection* connection, unsigned status) {
  return Queue(connection, status, "text/plain; charset=utf-8", StatusText(status));
}

int PageHost::AnswerOpen(MHD_Connection* connection) {
  const char* token = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "t");
  const char* target = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "to");
  // Every unused token is compared, so the time taken tells nothing of which matched.
  auto matched = entryTokens_.end();
  for (auto candidate = entryTokens_.begin(); token && candidate != entryTokens_.end(); ++candidate) {
    if (MatchesPageSecret(*candidate, token)) matched = candidate;
  }
  if (matched == entryTokens_.end()) return Refuse(connection, 403);
  if (!target || !IsWindowPage(target)) return Refuse(connection, 404);
  // Spent only once the target has passed, so a wrong target does not use up the token.
  entryTokens_.erase(matched);
  const std::string cookie =
      Concatenated(kCookieName, "=", sessionCookie_, "; Path=/; HttpOnly; SameSite=Strict");
  // The script comes from its own address because the content policy set on each answer bars
  // inline scripts. /entry.js in turn asks for the cookie that this answer sets.
  const std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><script src=\"/entry.js\"></script></head>"
      "<body><a id=\"next\" href=\"" + EscapedForHtml(target) + "\">Open</a></body></html>";
  return Queue(connection, 200, "text/html; charset=utf-8", page, &cookie);
}

int PageHost::AnswerSkinFile(MHD_Connection* connection, std::string_view relativePath) {
  int fd = -1;
  for (const std::string& folder : skinFolders_) {
    // The first folder that has the file wins, so a folder earlier in the list can replace single
    // files of a later one.
    fd = OpenSkinFile(folder, relativePath);
    if (fd >= 0) break;
  }
  if (fd < 0) return Refuse(connection, 404);
  const off_t size = lseek(fd, 0, SEEK_END);
  MHD_Response* response = size < 0 ? nullptr : MHD_create_response_from_fd(static_cast<uint64_t>(size), fd);
  if (!response) {
    // The response would have taken over the descriptor and closed it when destroyed; without one
    // it is closed here.
    close(fd);
    return Refuse(connection, 404);
  }
  AddCommonHeaders(response);
  MHD_add_response_header(response, "Content-Type", SkinContentType(relativePath));
  const MHD_Result queued = MHD_queue_response(connection, 200, response);
  MHD_destroy_response(response);
  return queued;
}

int PageHost::OnRequest(MHD_Connection* connection, std::string_view url, std::string_view method,
                        const char* uploadData, size_t* uploadSize, void** state) {
  // The server calls this several times for one post: first with the head and no state, then with
  // the pieces of the body, then with no data once the body is complete, and again after a resume.
  if (auto* exchange = static_cast<Exchange*>(*state)) {
    if (*uploadSize > 0) {
      // A body without a length that grows past the bound: the connection ends.
      if (exchange->body.size() + *uploadSize > limits_.maxBodyBytes) return MHD_NO;
      // With a bound of 100 and 90 bytes held, 10 more pass and 11 end the connection. Setting the
      // size to zero tells the server the piece was used up.
      exchange->body.append(uploadData, *uploadSize);
      *uploadSize = 0;
      return MHD_YES;
    }
    if (exchange->reply) {
      return Queue(connection, exchange->reply->status, exchange->reply->contentType, exchange->reply->body);
    }
    if (!exchange->handed) {
      exchange->handed = true;
      // Numbers only go up, so a late Answer cannot reach a newer exchange.
      exchange->id = ++lastExchange_;
      waiting_.emplace(exchange->id, exchange);
      requests_.push_back({exchange->id, exchange->window, exchange->verb, exchange->body});
      MHD_suspend_connection(connection);
      ledger_.Held(connection);
      WatchHangUp(*exchange);
    }
    return MHD_YES;
  }

  // The request's head has arrived: everything is checked before any body is read.
  const bool isGet = method == MHD_HTTP_METHOD_GET;
  const bool isPost = method == MHD_HTTP_METHOD_POST;
  if (!IsOurHost(connection)) return Refuse(connection, 403);
  // A plain page load may carry no Origin, so a GET passes without one, but a wrong one is
  // refused. Any other method has to name our own origin, and a HEAD without one thus gets 403
  // rather than 405.
  if (HasHeader(connection, MHD_HTTP_HEADER_ORIGIN)) {
    if (HeaderValue(connection, MHD_HTTP_HEADER_ORIGIN) != Origin()) return Refuse(connection, 403);
  } else if (!isGet) {
    return Refuse(connection, 403);
  }
  if (!isGet && !isPost) return Refuse(connection, 405);
  // Comes before the cookie check because this is where a browser gets its cookie.
  if (url == "/open") return isGet ? AnswerOpen(connection) : Refuse(connection, 405);
  if (!HasSessionCookie(connection)) return Refuse(connection, 403);
  if (url == "/entry.js" && isGet) return Queue(connection, 200, "text/javascript; charset=utf-8", kEntryScript);

  std::string_view window, rest;
  if (!SplitWindowPath(url, window, rest) || !windowKeys_.contains(window)) return Refuse(connection, 404);
  // Page loads pass with the cookie alone, as a navigation cannot carry the key header.
  if (isGet) return AnswerSkinFile(connection, rest);
  if (!IsPageVerb(rest)) return Refuse(connection, 404);
  // The cookie reaches other programs' servers on loopback too: only the
  // window's key, which no server is sent, lets a call in.
  if (!HasWindowKey(connection, window)) return Refuse(connection, 403);
  const std::string_view length = HeaderValue(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
  // Refused before the body is read. A number too large for the type comes back as the largest
  // value and is refused too; a body without a length is measured piece by piece above.
  if (!length.empty() && std::strtoull(std::string(length).c_str(), nullptr, 10) > limits_.maxBodyBytes) {
    return Refuse(connection, 413);
  }
  auto* exchange = new Exchange;
  exchange->connection = connection;
  exchange->window = window;
  exchange->verb = rest;
  *state = exchange;
  return MHD_YES;
}

void PageHost::OnCompleted(MHD_Connection* connection, void* state) {
  // The connection's next request has the whole bound.
  ledger_.Waiting(connection, ConnectionLedger::Clock::now());
  auto* exchange = static_cast<Exchange*>(state);
  if (!exchange) return;
  // The connection ended before the program answered, so the request is withdrawn or followed by
  // "dropped", as in DropHungUp. An exchange with a reply has already left waiting_ and needs only
  // deleting.
  if (exchange->handed && !exchange->reply) {
    waiting_.erase(exchange->id);
    UnwatchHangUp(*exchange);
    const size_t queued = std::erase_if(
        requests_, [&](const PageRequest& request) { return request.exchange == exchange->id; });
    if (queued == 0) requests_.push_back({exchange->id, exchange->window, "dropped", {}});
  }
  delete exchange;
}

}  // namespace qv
