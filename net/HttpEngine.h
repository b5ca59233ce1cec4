// The HTTP layer below every HTTP protocol client: requests by verb on the
// client's connection, URL paths and texts encoded and decoded, the server's
// status turned into the client's error text, local files sent and received
// in pieces, and a reply's raw headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "attributes/InternetEngine.h"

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
  // A status of 400 or more records its name and fails; 0 passes.
  virtual bool CheckServerReply(HttpRequest& request);
  // The service's own headers; none here.
  virtual bool ApplyRequestHeaders(int32_t verb, const std::string& path, HttpRequest& request);
  // One request of the service; none here.
  virtual bool DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                         ISyncBuffer* reply);

  // A new connection to the server, in a session opened when none is; a
  // failure is recorded.
  bool Connect(const HttpServer& server);
  // A request on the connection; null without one.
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

  int32_t m_nSecurityMode = 0;
  uint32_t m_dwRequestFlags = 0;
  uint32_t m_dwStatusCode = 0;
  ComPtr<ISyncBuffer> m_spBuffer;

 protected:
  // Sends the request: a transport failure is recorded and fails; a reply
  // that fails the default check or is a redirect fails with the service's
  // detail. The sink sees only the body of a passing reply.
  bool SendChecked(HttpRequest& request, const HttpRequest::BodySink& sink,
                   HttpFailure* transport = nullptr);
  // Holds the download's reply to the listed size (m_ListedDownloadSize), or
  // to its own length; one that announces neither to the unannounced limit
  // and to the free space of the local file's file system, looked at before
  // and while the body comes. The sink writes the passing body into the file
  // and records why it stopped.
  HttpRequest::BodySink DownloadInto(HttpRequest& request, int fd);
  // The local file as the request's body, read piece by piece while it goes,
  // the progress told after each piece; false when it cannot be opened.
  bool AttachLocalFile(HttpRequest& request, const std::string& local, InternetProgressFn progress,
                       void* context);
  // The default check, then redirects (3xx) fail with their status name.
  bool CheckFinalReply(HttpRequest& request);
};

}  // namespace qv
