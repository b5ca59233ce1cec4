// HTTP and HTTPS to one server over libcurl: a connection is one kept-alive
// handle with the server, the login and the limits; a request is one verb on
// one path, sent whole, its reply headers kept and its body handed on in
// pieces. Certificates and host names are always checked, against Debian's
// CA bundle and, for loopback tests, the CA file of QUELVAR_CA_FILE; no
// redirect is followed; the proxy comes from the usual environment variables.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The pieces in which bodies move, both ways.
inline constexpr size_t kHttpPieceSize = 65536;
// The longest header block of a reply (its interim replies' included).
inline constexpr size_t kHttpHeaderBlockLimit = 256 * 1024;
// The longest body of a reply that is no success (a status of 300 or more):
// enough for any service's error document, never a whole download.
inline constexpr size_t kErrorBodyLimit = 64 * 1024;
// The longest body of another reply that announces no length, unless its
// request holds it to another bound.
inline constexpr uint64_t kReplyBodyLimit = uint64_t{256} << 20;

// How long the body of a passing reply may grow: to `announced` when the
// caller knows the size (a download's listed size), else to the reply's own
// Content-Length, else, for a body that announces no length, to
// `unannounced`. A body past its bound fails the request.
struct BodyBound {
  std::optional<uint64_t> announced;
  uint64_t unannounced = kReplyBodyLimit;
};

// Why a request got no whole reply: a system internet code (12002 time-out,
// 12017 cancelled, 12030 connection aborted, …) and the library's text.
struct HttpFailure {
  uint32_t code = 0;
  std::string text;
};

// The system internet code of a libcurl result.
uint32_t InternetCodeOfCurlResult(int curlCode);

struct HttpServer {
  bool secure = false;
  std::string host;
  int port = 0;
  std::string user;  // empty: no login
  std::string password;
};

// The server and the path of an http:// or https:// address; false for
// another scheme or an address that is no URL.
bool HttpServerOfAddress(const std::string& address, HttpServer& server, std::string& path);

class HttpRequest;

class HttpConnection {
 public:
  explicit HttpConnection(std::string userAgent);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // False with the reason when the library cannot start.
  bool Open(const HttpServer& server, HttpFailure& failure);
  // Opens the connection to the server of an http:// or https:// address and
  // gives the address's path; false with the reason otherwise.
  bool OpenAddress(const std::string& address, std::string& path, HttpFailure& failure);
  const HttpServer& Server() const { return m_Server; }
  // "http" or "https".
  const char* Scheme() const { return m_Server.secure ? "https" : "http"; }

  // A transfer that moves no byte for this long fails with 12002; a day
  // unless set (QUELVAR_HTTP_IDLE_SECONDS sets it for a process).
  void SetIdleLimit(std::chrono::seconds limit) { m_IdleLimit = limit; }
  // How long a connection may take to be made; the idle limit unless set.
  void SetConnectLimit(std::chrono::milliseconds limit) { m_ConnectLimit = limit; }
  static std::chrono::seconds DefaultIdleLimit();

  // A request on the connection. Its transfer stops with 12017 at its next
  // callback once the cancel flag of the work running on its thread
  // (platform/TransferCancel.h) is set.
  std::unique_ptr<HttpRequest> OpenRequest(std::string verb, std::string path);

 private:
  friend class HttpRequest;

  std::string m_StrUserAgent;
  HttpServer m_Server;
  void* m_pEasy = nullptr;  // CURL
  std::chrono::seconds m_IdleLimit;
  std::chrono::milliseconds m_ConnectLimit{0};
};

class HttpRequest {
 public:
  // Fills at most `capacity` bytes; answers the count, 0 at the end, or
  // SIZE_MAX to fail the request.
  using BodySource = std::function<size_t(char* into, size_t capacity)>;
  // Takes one piece of the reply's body; false stops the transfer.
  using BodySink = std::function<bool(std::string_view piece)>;

  // "Name: value" without line end; a header whose name is already there is
  // left out (the first one wins). False for a line without a name.
  bool AddHeader(std::string_view line);
  bool HasHeader(std::string_view name) const;
  // The lines added so far, in their order.
  const std::vector<std::string>& RequestHeaders() const { return m_Headers; }
  // Starts the body over from its first byte (a login the server asked for
  // late sends it again); false when it cannot.
  using BodyRewind = std::function<bool()>;

  // The request body: `length` bytes from the source, announced first.
  void SetBody(uint64_t length, BodySource source, BodyRewind rewind = {});
  // The bound of the reply's body; kReplyBodyLimit for one without a length
  // unless set.
  void SetBodyBound(const BodyBound& bound) { m_Bound = bound; }

  // Sends the request and reads the reply. The sink sees the body only once
  // the status and headers are in (Status() and Header() answer inside it);
  // without a sink the body is dropped. False with the failure when no whole
  // reply came: a refused connection, a bad certificate, a cancel, an idle
  // limit, a body shorter than its Content-Length, a header block or a body
  // past its bound, a sink that stopped.
  // An idempotent request (GET, HEAD, PUT, DELETE, OPTIONS) that a kept-alive
  // connection lost before any byte of an answer came (the server closed
  // the connection as the request went) goes once more, its body from the
  // first byte, on a new connection.
  bool Send(const BodySink& sink, HttpFailure& failure);

  // 0 until a status line came.
  long Status() const { return m_nStatus; }
  // The reply's header lines as they came, each with its CR LF.
  const std::string& RawHeaders() const { return m_StrRawHeaders; }
  // The first header of that name (case ignored) without its line end.
  std::optional<std::string> Header(std::string_view name) const;

 private:
  friend class HttpConnection;
  HttpRequest(HttpConnection& connection, std::string verb, std::string path);

  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnRead(char* into, size_t size, size_t count, void* self);
  static int OnProgress(void* self, int64_t, int64_t received, int64_t, int64_t sent);
  void StartIdleWatch();
  // At the end of a reply's headers: the most body bytes it may bring, and
  // what a body past them is told as.
  void BoundBody();
  // Stops the transfer with that reason.
  void Overrun(std::string why);
  static int OnSeek(void* self, int64_t offset, int origin);
  // The transfer failed sending or awaiting the answer on a connection an
  // earlier request had opened, and nothing of an answer came.
  bool LostOnAKeptConnection(int curlResult) const;
  // True for an idempotent verb, its body (if any) rewound to the first byte.
  bool ReadyToSendAgain();

  HttpConnection& m_Connection;
  std::string m_StrVerb;
  std::string m_StrPath;
  std::vector<std::string> m_Headers;
  std::optional<uint64_t> m_nBodyLength;
  BodySource m_Source;
  BodyRewind m_Rewind;
  const BodySink* m_pSink = nullptr;
  bool m_bSinkStopped = false;
  bool m_bSourceFailed = false;
  // Bytes moved both ways and when they last grew: a transfer ends once none
  // moved for the idle limit. libcurl's own low-speed check averages over its
  // last five seconds, so a transfer stalled after some bytes outlived the
  // limit by up to five seconds.
  int64_t m_nBytesMoved = 0;
  std::chrono::steady_clock::time_point m_LastMove;
  bool m_bIdle = false;
  long m_nStatus = 0;
  std::string m_StrRawHeaders;
  BodyBound m_Bound;
  uint64_t m_nHeaderBytes = 0;
  uint64_t m_nBodyBytes = 0;
  uint64_t m_nBodyLimit = 0;
  std::string m_StrPastLimit;
  std::string m_StrOverrun;  // why the reply went past its bound
};

}  // namespace qv
