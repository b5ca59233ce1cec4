// The HTTP layer below every HTTP protocol client: requests by verb on the
// client's connection, the one exchange every request of every client goes
// through (its reply checked, its body bounded, a download written to its
// local file), URL paths and texts encoded and decoded, local files sent in
// pieces, and a reply's raw headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "attributes/InternetEngine.h"
#include "net/LocalFile.h"

namespace qv {

// The verb codes of the service clients; other verbs go as text.
enum HttpVerb : int32_t { kHttpPost = 0, kHttpGet = 1, kHttpHead = 2, kHttpPut = 3, kHttpDelete = 5 };

// "GET" and the like; null for another code.
const char* HttpVerbText(int32_t verb);
// "HTTP_STATUS_NOT_FOUND" and the like; null for a status outside the table.
const char* HttpStatusName(uint32_t status);


class CHttpEngine : public CInternetEngine {
 public:
  CHttpEngine() = default;
  ~CHttpEngine() override = default;

  // GET into the local file; a reply that fails its check leaves the file empty.
  bool GetFile(const std::string& remote, const std::string& local, InternetProgressFn progress,
               void* context) override;
  bool PutFile(const std::string& local, const std::string& remote, InternetProgressFn progress,
               void* context) override;
  bool UseSafeUpload() override { return false; }
  // The text's bytes (UTF-8, or Windows-1252 without it) percent-encoded but
  // for letters, digits and "-._~".
  virtual std::string UrlEncode(std::string_view text, bool utf8);
  // Every segment encoded, empty segments dropped, the leading and trailing
  // "/" kept as given. A query a client appended passes unchanged: with
  // `query` false (item paths) a "?" is a name character and is encoded.
  virtual std::string EncodeUrlPath(std::string_view path, bool query = false);
  // A status of 400 or more records its name and fails; 0 passes. A client
  // reads the service's own reason from the failed reply's body here.
  virtual bool CheckServerReply(HttpRequest& request);
  // The service's own headers; none here.
  virtual bool ApplyRequestHeaders(int32_t verb, const std::string& path, HttpRequest& request);
  // One request of the service; none here.
  virtual bool DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                         ISyncBuffer* reply);

  // A new connection to the server, in a session opened when none is; a
  // failure is recorded.
  bool Connect(const HttpServer& server);
  // A request on the connection; null without one (and no status then).
  std::unique_ptr<HttpRequest> OpenRequest(int32_t verb, const std::string& path);
  std::unique_ptr<HttpRequest> OpenRequestVerb(const std::string& verb, const std::string& path);
  // The local file as the body of the verb, in pieces with progress after each.
  bool UploadFile(int32_t verb, const std::string& local, const std::string& remote,
                  bool encode, InternetProgressFn progress, void* context);
  // The raw headers into the map: each value is the text behind the colon and
  // the one character after it, its CR kept; a later header replaces one of
  // the same name.
  bool ReadResponseHeaders(const HttpRequest& request, std::map<std::string, std::string>* map);
  // "%XX" of two hexadecimal digits become their byte; other text stays.
  static std::string UrlDecode(std::string_view text, bool utf8);
  // With trim, every "/" at both ends goes first; then one "/" ends the path.
  static void FolderPath(std::string& path, bool trim);

  // The status of the last reply; 0 when none came.
  uint32_t StatusCode() const { return m_dwStatusCode; }

 protected:
  uint32_t m_dwStatusCode = 0;

  // Sends the request and reads its reply. The body of a passing reply (2xx)
  // goes to the sink; that of any other reply is kept, up to kErrorBodyLimit
  // bytes, for the client's reply check (FailedBody). False when no whole
  // reply came (the transport's reason is recorded, and given in
  // `transport`), when the check refuses the reply (the service's reason),
  // and for any other status, which nothing follows here (RecordRedirect).
  [[nodiscard]] bool Exchange(HttpRequest& request, const HttpRequest::BodySink& sink = {},
                              HttpFailure* transport = nullptr);
  // The passing body into the text, up to m_nReplyLimit bytes.
  [[nodiscard]] bool Exchange(HttpRequest& request, std::string& reply);
  // The passing body into the download's file, which is emptied before and
  // again after a failed exchange. The body is held to the listed size
  // (m_ListedDownloadSize), or to its own length; one that announces neither
  // to the unannounced limit and to the free space of the file's file
  // system, looked at before and while the body comes.
  [[nodiscard]] bool ExchangeInto(HttpRequest& request, const LocalFile& file);
  // The body of the last reply that did not pass, as far as it was kept.
  const std::string& FailedBody() const { return m_strFailedBody; }
  // Records why a reply that neither passed nor failed (a redirect, an
  // interim status) is no answer: its status name.
  virtual void RecordRedirect(const HttpRequest& request);
  // The local file as the request's body, read piece by piece while it goes,
  // the progress told after each piece; false when it cannot be opened.
  bool AttachLocalFile(HttpRequest& request, const std::string& local, InternetProgressFn progress,
                       void* context);

 private:
  // The sink of a download into the file, which records why it stopped.
  HttpRequest::BodySink DownloadInto(HttpRequest& request, int fd);

  std::string m_strFailedBody;
};

}  // namespace qv
