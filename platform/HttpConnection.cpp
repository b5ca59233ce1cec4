/*
 * Sends HTTP requests through one libcurl easy handle per connection and turns libcurl's results
 * into system internet codes. Open makes the handle, OpenRequest hands out requests that borrow
 * it, and Send sets the options anew and runs the transfer. During the transfer libcurl calls back
 * into the request: OnHeader collects the reply's headers and fixes the body's bound, OnBody
 * counts and passes on the pieces, OnRead and OnSeek supply the request's body, and OnProgress
 * watches for a cancel or a stall. The callbacks leave flags and texts in the request, from which
 * Send words the failure.
 */
#include "platform/HttpConnection.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <utility>

#include "platform/CurlList.h"
#include "platform/TransferCancel.h"

namespace qv {
namespace {

constexpr std::chrono::seconds kDefaultIdleLimit{86'400};
// Debian's trusted roots, which a CA file of the tests joins.
constexpr const char* kSystemCaFolder = "/etc/ssl/certs";

// "name: value" pairs of QUELVAR_CONNECT_TO separated by ";", each in
// libcurl's "host:port:connect-host:connect-port" form, so a test reaches a
// certificate's name on its loopback port.
CurlList ConnectToFromEnvironment() {
  CurlList list;
  const char* text = std::getenv("QUELVAR_CONNECT_TO");
  if (!text) return list;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    const std::string entry(rest.substr(0, end));
    if (!entry.empty()) AppendToCurlList(list, entry.c_str());
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return list;
}

// The part before the first colon, or an empty view when there is none, so a status line such as
// "HTTP/1.1 200 OK" matches no header's name.
std::string_view NameOf(std::string_view line) {
  const size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
}

// The sizes are compared first because the views need not end in a null byte: strncasecmp then
// stays within both, and "Content" does not match "Content-Length".
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::chrono::seconds HttpConnection::DefaultIdleLimit() {
  const char* text = std::getenv("QUELVAR_HTTP_IDLE_SECONDS");
  // Text that does not start with a number gives 0 and, like a negative number, falls back to the
  // default; "90" gives 90 seconds.
  const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
  return seconds > 0 ? std::chrono::seconds(seconds) : kDefaultIdleLimit;
}

uint32_t InternetCodeOfCurlResult(int curlCode) {
  struct Row {
    CURLcode curl;
    uint32_t internet;
  };
  static constexpr Row kRows[] = {
      {CURLE_OUT_OF_MEMORY, 8},                // ERROR_NOT_ENOUGH_MEMORY
      {CURLE_OPERATION_TIMEDOUT, 12002},       // ERROR_INTERNET_TIMEOUT
      {CURLE_URL_MALFORMAT, 12005},            // ERROR_INTERNET_INVALID_URL
      {CURLE_UNSUPPORTED_PROTOCOL, 12006},     // ERROR_INTERNET_UNRECOGNIZED_SCHEME
      {CURLE_COULDNT_RESOLVE_HOST, 12007},     // ERROR_INTERNET_NAME_NOT_RESOLVED
      {CURLE_COULDNT_RESOLVE_PROXY, 12007},
      {CURLE_LOGIN_DENIED, 12015},             // ERROR_INTERNET_LOGIN_FAILURE
      {CURLE_ABORTED_BY_CALLBACK, 12017},      // ERROR_INTERNET_OPERATION_CANCELLED
      {CURLE_COULDNT_CONNECT, 12029},          // ERROR_INTERNET_CANNOT_CONNECT
      {CURLE_SEND_ERROR, 12030},               // ERROR_INTERNET_CONNECTION_ABORTED
      {CURLE_PARTIAL_FILE, 12030},
      {CURLE_RECV_ERROR, 12031},               // ERROR_INTERNET_CONNECTION_RESET
      {CURLE_SEND_FAIL_REWIND, 12032},         // ERROR_INTERNET_FORCE_RETRY
      {CURLE_PEER_FAILED_VERIFICATION, 12045}, // ERROR_INTERNET_INVALID_CA
      {CURLE_SSL_CACERT_BADFILE, 12045},
      {CURLE_GOT_NOTHING, 12152},              // ERROR_HTTP_INVALID_SERVER_RESPONSE
      {CURLE_WEIRD_SERVER_REPLY, 12152},
      {CURLE_SSL_CONNECT_ERROR, 12157},        // ERROR_INTERNET_SECURITY_CHANNEL_ERROR
  };
  // A result without a row, such as CURLE_FAILED_INIT or CURLE_WRITE_ERROR, falls through to the
  // internal error 12004.
  for (const Row& row : kRows)
    if (row.curl == curlCode) return row.internet;
  return 12004;  // ERROR_INTERNET_INTERNAL_ERROR
}

bool HttpServerOfAddress(const std::string& address, HttpServer& server, std::string& path) {
  CURLU* url = curl_url();
  if (!url) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  char* rest = nullptr;
  char* query = nullptr;
  const bool parsed =
      curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_PATH, &rest, 0) == CURLUE_OK &&
      (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
  if (parsed) {
    server.secure = std::string_view(scheme) == "https";
    server.host = host;
    // A bracketed IPv6 address goes in without its brackets.
    if (server.host.starts_with('[') && server.host.ends_with(']'))
      server.host = server.host.substr(1, server.host.size() - 2);
    server.port = std::atoi(port);
    path = rest;
    if (curl_url_get(url, CURLUPART_QUERY, &query, 0) == CURLUE_OK && query)
      path += std::string("?") + query;
  }
  // The strings belong to the caller of curl_url_get; curl_free accepts the null ones of a failed
  // parse.
  for (char* part : {scheme, host, port, rest, query}) curl_free(part);
  curl_url_cleanup(url);
  return parsed;
}

HttpConnection::HttpConnection(std::string userAgent)
    : m_StrUserAgent(std::move(userAgent)), m_IdleLimit(DefaultIdleLimit()) {}

HttpConnection::~HttpConnection() {
  if (m_pEasy) curl_easy_cleanup(static_cast<CURL*>(m_pEasy));
}

// The global set-up runs once per process, whichever connection opens first. Opening again
// discards the old handle with its kept-alive connections. After a failure m_pEasy is null, and
// OpenRequest then answers null.
bool HttpConnection::Open(const HttpServer& server, HttpFailure& failure) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (m_pEasy) curl_easy_cleanup(static_cast<CURL*>(m_pEasy));
  m_pEasy = curl_easy_init();
  if (!m_pEasy) {
    failure = {InternetCodeOfCurlResult(CURLE_FAILED_INIT), "the HTTP library cannot start"};
    return false;
  }
  m_Server = server;
  return true;
}

bool HttpConnection::OpenAddress(const std::string& address, std::string& path,
                                 HttpFailure& failure) {
  HttpServer server;
  if (!HttpServerOfAddress(address, server, path)) {
    failure = {InternetCodeOfCurlResult(CURLE_URL_MALFORMAT),
               "not an http or https address: " + address};
    return false;
  }
  return Open(server, failure);
}

std::unique_ptr<HttpRequest> HttpConnection::OpenRequest(std::string verb, std::string path) {
  if (!m_pEasy) return nullptr;
  // make_unique cannot reach HttpRequest's private constructor, hence the plain `new`. The request
  // keeps a reference, so the connection must outlive it, and requests of one connection share its
  // handle and must be sent one after another.
  return std::unique_ptr<HttpRequest>(new HttpRequest(*this, std::move(verb), std::move(path)));
}

HttpRequest::HttpRequest(HttpConnection& connection, std::string verb, std::string path)
    : m_Connection(connection), m_StrVerb(std::move(verb)), m_StrPath(std::move(path)) {}

bool HttpRequest::AddHeader(std::string_view line) {
  const std::string_view name = NameOf(line);
  if (name.empty()) return false;
  // A repeated name is dropped yet still answers true; false means only that the line has no name.
  if (!HasHeader(name)) m_Headers.emplace_back(line);
  return true;
}

bool HttpRequest::HasHeader(std::string_view name) const {
  for (const std::string& header : m_Headers)
    if (SameName(NameOf(header), name)) return true;
  return false;
}

void HttpRequest::SetBody(uint64_t length, BodySource source, BodyRewind rewind) {
  // A length of 0 still counts as a body: Send tests whether the optional is set, not its value.
  m_nBodyLength = length;
  m_Source = std::move(source);
  m_Rewind = std::move(rewind);
}

std::optional<std::string> HttpRequest::Header(std::string_view name) const {
  std::string_view rest(m_StrRawHeaders);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!SameName(NameOf(line), name)) continue;
    // The names have equal length here, so size + 1 steps over the name and its colon:
    // "Content-Length: 42\r" becomes " 42\r", then "42" after trimming.
    std::string_view value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

void HttpRequest::Overrun(std::string why) { m_StrOverrun = std::move(why); }

void HttpRequest::BoundBody() {
  const auto past = [](uint64_t limit, const char* what) {
    return "The server sent more than the " + std::to_string(limit) + " bytes " + what;
  };
  // The order matters: an error reply is held to kErrorBodyLimit even when the caller announced a
  // large download, so a 404 for a 5,000,000-byte file may bring 65,536 bytes at most.
  if (m_nStatus >= 300) {
    m_nBodyLimit = kErrorBodyLimit;
    m_StrPastLimit = "The server's reply to a failed request ran past " +
                     std::to_string(kErrorBodyLimit) + " bytes";
  } else if (m_Bound.announced) {
    m_nBodyLimit = *m_Bound.announced;
    m_StrPastLimit = past(m_nBodyLimit, "it announced");
  } else if (Header("Content-Length")) {
    // libcurl reads no further than the length the reply gives.
    m_nBodyLimit = UINT64_MAX;
  } else {
    m_nBodyLimit = m_Bound.unannounced;
    m_StrPastLimit = past(m_nBodyLimit, "a reply without a length may bring");
  }
}

// libcurl hands over one whole header line per call. Any answer other than the line's full size
// makes the transfer fail, which is how an overrun stops it.
size_t HttpRequest::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto& request = *static_cast<HttpRequest*>(self);
  const std::string_view line(data, size * count);
  // The count is not reset at a new status line, so a server cannot stay under the limit by
  // sending interim replies without end.
  if ((request.m_nHeaderBytes += line.size()) > kHttpHeaderBlockLimit) {
    request.Overrun("The server's reply headers ran past " +
                    std::to_string(kHttpHeaderBlockLimit) + " bytes");
    return 0;
  }
  // An interim reply (100 Continue, an authentication challenge answered on
  // the same request) starts the headers over.
  if (line.starts_with("HTTP/")) {
    request.m_StrRawHeaders.clear();
    // In "HTTP/1.1 200 OK" the blank is at 8, and the three characters from 9 give 200. They are
    // copied into a string because strtol needs a terminating null.
    const size_t blank = line.find(' ');
    if (blank != std::string_view::npos)
      request.m_nStatus = std::strtol(std::string(line.substr(blank + 1, 3)).c_str(), nullptr, 10);
  }
  request.m_StrRawHeaders.append(line);
  if (line != "\r\n" && line != "\n") return size * count;
  // The headers' end: the body's bound is known, and a passing reply that
  // announces more than the caller knows fails before any byte of its body.
  request.BoundBody();
  // With 1000 bytes announced by the caller, a 200 reply with a Content-Length of 1500 stops here;
  // one of 800 goes on.
  const std::optional<std::string> length = request.Header("Content-Length");
  if (request.m_nStatus >= 200 && request.m_nStatus < 300 && request.m_Bound.announced &&
      length && std::strtoull(length->c_str(), nullptr, 10) > request.m_nBodyLimit) {
    request.Overrun(request.m_StrPastLimit);
    return 0;
  }
  return size * count;
}

size_t HttpRequest::OnBody(char* data, size_t size, size_t count, void* self) {
  auto& request = *static_cast<HttpRequest*>(self);
  // The piece is counted before it is passed on, so the sink never receives the piece that crosses
  // the limit. Bytes are counted without a sink too, so a dropped body is bounded as well.
  if ((request.m_nBodyBytes += size * count) > request.m_nBodyLimit) {
    request.Overrun(request.m_StrPastLimit);
    return CURL_WRITEFUNC_ERROR;
  }
  if (!request.m_pSink || !*request.m_pSink) return size * count;
  if (!(*request.m_pSink)(std::string_view(data, size * count))) {
    request.m_bSinkStopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

size_t HttpRequest::OnRead(char* into, size_t size, size_t count, void* self) {
  auto& request = *static_cast<HttpRequest*>(self);
  // The source is never asked for more than kHttpPieceSize bytes at once, whatever room libcurl
  // offers.
  const size_t read = request.m_Source(into, std::min(size * count, kHttpPieceSize));
  if (read == SIZE_MAX) {
    request.m_bSourceFailed = true;
    return CURL_READFUNC_ABORT;
  }
  return read;
}

int HttpRequest::OnSeek(void* self, int64_t offset, int origin) {
  auto& request = *static_cast<HttpRequest*>(self);
  // Only a return to the first byte is possible. CANTSEEK leaves libcurl free to find another way,
  // while FAIL, when the rewind itself did not work, ends the transfer.
  if (offset != 0 || origin != SEEK_SET || !request.m_Rewind) return CURL_SEEKFUNC_CANTSEEK;
  return request.m_Rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

bool HttpRequest::LostOnAKeptConnection(int curlResult) const {
  const bool lost = curlResult == CURLE_SEND_ERROR || curlResult == CURLE_RECV_ERROR ||
                    curlResult == CURLE_GOT_NOTHING;
  // Zero new connections means that the transfer ran on a kept one. Starting from -1 keeps a
  // failed query from looking like that.
  long connects = -1;
  curl_easy_getinfo(static_cast<CURL*>(m_Connection.m_pEasy), CURLINFO_NUM_CONNECTS, &connects);
  return lost && connects == 0 && m_nStatus == 0 && m_StrRawHeaders.empty() && !m_bSinkStopped &&
         !m_bSourceFailed;
}

bool HttpRequest::ReadyToSendAgain() {
  // The methods HTTP defines as idempotent; POST and the like may have
  // done their work before the connection went.
  static constexpr std::string_view kIdempotent[] = {"GET", "HEAD", "PUT", "DELETE", "OPTIONS"};
  if (std::find(std::begin(kIdempotent), std::end(kIdempotent), m_StrVerb) ==
      std::end(kIdempotent))
    return false;
  // The rewind comes last because it moves the caller's source; it runs only for a verb that may
  // be repeated. A body without a rewind function rules out a second attempt.
  return !m_nBodyLength || (m_Rewind && m_Rewind());
}

int HttpRequest::OnProgress(void* self, int64_t, int64_t received, int64_t, int64_t sent) {
  auto& request = *static_cast<HttpRequest*>(self);
  // Both a cancel and a stall end with CURLE_ABORTED_BY_CALLBACK; m_bIdle lets Send tell them
  // apart and report the stall as a time-out.
  if (IsTransferCancelled()) return 1;
  const auto now = std::chrono::steady_clock::now();
  // Any change of the sum counts as movement and restarts the clock. The clock starts before the
  // transfer does, so time spent connecting counts towards the limit.
  if (received + sent != request.m_nBytesMoved) {
    request.m_nBytesMoved = received + sent;
    request.m_LastMove = now;
  } else if (now - request.m_LastMove >= request.m_Connection.m_IdleLimit) {
    request.m_bIdle = true;
    return 1;
  }
  return 0;
}

// Prepares the counters for one attempt, so it runs before each curl_easy_perform. The status and
// raw headers must be cleared beforehand, because BoundBody reads both and would otherwise take
// its bound from the previous reply.
void HttpRequest::StartIdleWatch() {
  m_nBytesMoved = 0;
  m_LastMove = std::chrono::steady_clock::now();
  m_bIdle = false;
  m_nHeaderBytes = m_nBodyBytes = 0;
  m_StrOverrun.clear();
  // Until a reply's headers end, as for one without a length.
  BoundBody();
}

bool HttpRequest::Send(const BodySink& sink, HttpFailure& failure) {
  CURL* easy = static_cast<CURL*>(m_Connection.m_pEasy);
  const HttpServer& server = m_Connection.m_Server;
  // The reset drops the options of the previous request but keeps the handle's live connections,
  // so keep-alive works across requests. Everything below must therefore be set on every call.
  curl_easy_reset(easy);
  m_nStatus = 0;
  m_StrRawHeaders.clear();
  m_bSinkStopped = m_bSourceFailed = false;
  m_pSink = &sink;

  const std::string url = std::string(m_Connection.Scheme()) + "://" +
                          (server.host.find(':') != std::string::npos
                               ? "[" + server.host + "]"
                               : server.host) +
                          ":" + std::to_string(server.port) + m_StrPath;
  // libcurl keeps only a pointer to this list, as to the connect-to list, so both must live until
  // the last transfer below has ended.
  CurlList headers;
  for (const std::string& header : m_Headers) AppendToCurlList(headers, header.c_str());
  // Bodies go at once instead of waiting for a "100 Continue".
  if (!HasHeader("Expect")) AppendToCurlList(headers, "Expect:");
  const auto connectTo = ConnectToFromEnvironment();
  char error[CURL_ERROR_SIZE] = "";

  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // The path is sent as the clients encoded it.
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect comes back to the caller as an ordinary reply with its 3xx status and its Location
  // header.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, m_Connection.m_StrUserAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CAPATH, kSystemCaFolder);
  if (const char* caFile = std::getenv("QUELVAR_CA_FILE"); caFile && *caFile)
    curl_easy_setopt(easy, CURLOPT_CAINFO, caFile);
  if (connectTo) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo.get());
  if (!server.user.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, server.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, server.password.c_str());
    // With CURLAUTH_ANY libcurl first learns which methods the server offers and then picks one,
    // so a request may go out more than once; OnSeek takes the body back to its start for that.
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
  const long idle = static_cast<long>(m_Connection.m_IdleLimit.count());
  if (m_Connection.m_ConnectLimit.count() > 0)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(m_Connection.m_ConnectLimit.count()));
  else
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, idle);
  // libcurl's own stall check runs beside OnProgress. Whichever ends the transfer first, the
  // caller gets 12002.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idle);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kHttpPieceSize));
  curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(kHttpPieceSize));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpRequest::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpRequest::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpRequest::OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  // NOBODY tells libcurl not to wait for the body that a HEAD reply's Content-Length describes. A
  // body set on a HEAD request is not sent.
  if (m_StrVerb == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (m_nBodyLength) {
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(*m_nBodyLength));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &HttpRequest::OnRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &HttpRequest::OnSeek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
  }
  // An upload would go out as PUT and a request without a body as GET; this puts the real verb,
  // such as POST or DELETE, on the request line.
  if (m_StrVerb != "GET" && m_StrVerb != "HEAD")
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_StrVerb.c_str());

  StartIdleWatch();
  CURLcode result = curl_easy_perform(easy);
  // LostOnAKeptConnection must be asked first, since ReadyToSendAgain already rewinds the body.
  if (LostOnAKeptConnection(result) && ReadyToSendAgain()) {
    // The server closed the kept-alive connection as the request went on it
    // (libcurl itself sends again only a request whose body was not going
    // yet): it has answered nothing, and a request that does the same
    // however often it comes goes once more, on a connection of its own.
    m_nStatus = 0;
    m_StrRawHeaders.clear();
    // Otherwise a second failure without a text of its own would be reported with the first one's.
    error[0] = '\0';
    // Another kept connection could be just as dead, so none is reused. This is a plain `if`, so
    // there is at most one repeat.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    StartIdleWatch();
    result = curl_easy_perform(easy);
  }
  // The sink belongs to the caller and is valid only during this call.
  m_pSink = nullptr;
  // True means that a whole reply came, not that the server agreed: a 404 or 500 also answers
  // true, and the caller must look at Status().
  if (result == CURLE_OK) return true;
  if (m_bIdle && result == CURLE_ABORTED_BY_CALLBACK) {
    result = CURLE_OPERATION_TIMEDOUT;
    std::snprintf(error, sizeof error,
                  "Operation too slow. Less than 1 bytes/sec transferred the last %lld seconds",
                  static_cast<long long>(m_Connection.m_IdleLimit.count()));
  }
  failure.code = InternetCodeOfCurlResult(result);
  failure.text = error[0] != '\0' ? error : curl_easy_strerror(result);
  // An overrun reaches this point as a plain write or body error, which would read as 12004; the
  // stored reason replaces its text, and the code becomes 12152.
  if (!m_StrOverrun.empty()) {
    failure.code = InternetCodeOfCurlResult(CURLE_WEIRD_SERVER_REPLY);
    failure.text = m_StrOverrun;
  }
  // Only the text changes for a sink that stopped or a source that failed; the code stays the one
  // of libcurl's result.
  if (m_bSinkStopped) failure.text = "the reply's body was refused: " + failure.text;
  if (m_bSourceFailed) failure.text = "the request's body could not be read";
  return false;
}

}  // namespace qv
