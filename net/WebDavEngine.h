// The WebDAV client: the HTTP layer's requests as WebDAV verbs on one
// server, listings and item records read from PROPFIND multistatus replies.
// Its trace labels begin with "dav::". A client is used by one thread, the
// worker that opened its session (a job's, or the browse dialog's), and
// takes one call at a time: nothing in it is guarded against a second caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/HttpEngine.h"
#include "net/XmlReply.h"

namespace qv {

// A PROPFIND reply being read, from FindFirst to FindClose.
struct WebDavListing final : InternetListing {
  CXmlReply reply;
  size_t response = 0;
  // The listed folder's own name, matched once; empty when none is left.
  std::string ownName;
};

class CWebDavEngine : public CHttpEngine {
 public:
  // The requests a transfer tries before it gives up (redirects, restarts).
  static constexpr int kAttempts = 5;

  CWebDavEngine() = default;

  // The server with its login, and the location's root folder on it.
  void SetServer(HttpServer server, std::string rootPath);
  const HttpServer& Server() const { return m_Server; }
  // Connects, sets the idle limits and probes the root folder; `server` gets
  // the server's name.
  bool Start(std::string& server);
  // OPTIONS on the root folder: it must name "DAV:" and "ALLOW:".
  bool Probe(std::string& server);

  bool PutFile(const std::string& local, const std::string& remote, InternetProgressFn progress,
               void* context) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  HRESULT RemoveFile(const std::string& path) override;
  bool RemoveDirectory(const std::string& path) override;
  bool CreateDir(const std::string& path) override;
  HRESULT FindFirst(const std::string& folder, FindData& found,
                    std::unique_ptr<InternetListing>& listing) override;
  HRESULT FindNext(InternetListing& listing, FindData& found) override;
  bool GetFileCharacteristicsByPath(const std::string& path, FindData& found) override;
  // The default check, then the server's "X-MSDAVEXT_Error" detail.
  bool CheckServerReply(HttpRequest& request) override;
  bool ApplyRequestHeaders(int32_t verb, const std::string& path, HttpRequest& request) override;
  bool DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                 ISyncBuffer* reply) override;

  // The request on the path (encoded here), with "Depth" unless it is -1,
  // the reply's body into the buffer. A 301 to this same server moves it;
  // any other redirect fails.
  bool SendRequest(const std::string& verb, const std::string& path, int32_t depth,
                   ISyncBuffer* reply);
  // The server's "not there" (404).
  bool IsNotFoundFailure() override { return m_dwStatusCode == 404; }

 private:
  // 0 with the next entry, 18 at the end, 2 for an entry that cannot be read.
  uint32_t ReadNextEntry(WebDavListing& listing, FindData& found);
  // The path behind "scheme://host[:port]" when the address names this
  // server as it is reached; none otherwise.
  bool SameServerPath(const std::string& location, std::string& path) const;
  // "scheme://host" and ":port" unless the port is the scheme's own.
  std::string ServerAddress() const;

  HttpServer m_Server{false, {}, 80, {}, {}};
  std::string m_strRootPath;
};

}  // namespace qv
