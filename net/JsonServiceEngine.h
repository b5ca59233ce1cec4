// The base of the clients of the JSON web services signed in to with OAuth
// (OneDrive, Dropbox, Box, Google Drive): the service's hosts and the
// account's tokens, one kept TLS connection per host, the service's error
// read from a failed reply's JSON body, the renewal of the tokens when the
// service refuses the access token, and downloads that follow the link a
// service hands out. Tokens and secrets are the client's own: the backend
// hands them in with SetAccount and reads back what a renewal changed.
//
// A client is used by one thread, the worker that opened its session (a
// job's, or the browse dialog's), and takes one call at a time: nothing in
// it is guarded against a second caller.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "net/CloudServices.h"
#include "net/HttpEngine.h"
#include "net/OAuthExchanges.h"

namespace qv {

class CJsonServiceEngine : public CHttpEngine {
 public:
  // Renewals in a row before a call gives up.
  static constexpr uint32_t kRenewalLimit = 3;

  // The service's hosts and registration, and the account's tokens.
  void SetAccount(const CloudService& service, std::string accessToken,
                  std::string refreshToken = {});
  const std::string& AccessToken() const { return m_strAccessToken; }
  const std::string& RefreshToken() const { return m_strRefreshToken; }
  // The host of the service's interface.
  const std::string& ApiHost() const { return m_strApiHost; }
  // Renewals made in a row by the call that runs; 0 between calls.
  uint32_t RenewalsInARow() const { return m_nRenewals; }

  bool OpenInternetSession() override;
  bool CloseInternetSession() override;
  // Connects to the host over HTTPS on port 443; false with the error
  // recorded. A session keeps one connection per host, so a transfer that
  // moves between the service's hosts keeps each one's TLS connection.
  bool ConnectSecure(const std::string& host);
  // New tokens from the service's token host, then the API host again.
  // After a failure RenewalRefused() tells whether the service said no.
  bool RefreshOAuthAccessToken();
  bool RenewalRefused() const { return m_bRenewalRefused; }

  // One request of the service's interface, the body (JSON) sent and the
  // reply's body read into `reply`, repeated after a renewal of the tokens.
  bool DoRequestVerb(const std::string& verb, const std::string& path, const std::string* body,
                     std::string* reply);
  // DoRequestVerb on the path as the client sends it (RequestPath), with
  // buffers.
  bool DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                 ISyncBuffer* reply) override;
  // Clears what the last reply told of the service's error, then the status.
  bool CheckServerReply(HttpRequest& request) override;

 protected:
  // What an attempt of a call came to: done, failed for good, or failed in
  // a way a renewal of the tokens may mend.
  enum class Attempt { Done, Failed, Renewable };
  // How a download follows the link a service handed out: the requests it
  // may make in all, whether the hosts that may carry the token get it, and
  // the texts of a link that is no https address and of one that redirects
  // when no request is left (null: the redirect's status is the error).
  struct LinkRoute {
    uint32_t requests = 1;
    bool withToken = false;
    const char* notHttps = "";
    const char* tooManyRedirects = nullptr;
  };
  // The service's error in a failed reply, its code and its message, as
  // each service writes them.
  struct ServiceError {
    std::string code;
    std::string message;
  };

  // `label` begins the client's error texts ("onedrive", "box", …).
  explicit CJsonServiceEngine(std::string label) : m_strLabel(std::move(label)) {}

  const std::string& Label() const { return m_strLabel; }
  // The host of the service's role.
  std::string Host(std::string_view role) const { return m_Service.Host(role); }

  // Runs the attempt until it is done or fails for good; one that a renewal
  // may mend renews the tokens and runs again, at most kRenewalLimit times
  // in a row. Renewals count for the whole call: a call made inside the
  // attempt (an upload session's request) counts toward the same limit, and
  // only the outermost call's end starts the count anew.
  bool Renewing(const std::function<Attempt()>& attempt);
  static Attempt RenewableUnless(bool done) { return done ? Attempt::Done : Attempt::Renewable; }
  // The failed reply refused the access token: a 401 unless a service tells
  // it otherwise.
  virtual bool IsDenial() const { return m_dwStatusCode == 401; }
  // The request of the verb carries the JSON content type.
  virtual bool TypesAsJson(const std::string& verb, bool withBody) const;
  // The path DoRequest sends for the storage interface's path.
  virtual std::string RequestPath(const std::string& path) { return EncodeUrlPath(path, true); }
  // A request of the storage interface, whose body and reply are buffers,
  // made through the client's text form: `send` gets the verb's name, the
  // body (null without one) and the text to fill (null when no reply is
  // wanted).
  using TextExchange =
      std::function<bool(const char* verb, const std::string* body, std::string* reply)>;
  bool ExchangeBuffers(int32_t verb, ISyncBuffer* body, ISyncBuffer* reply,
                       const TextExchange& send);

  // Records the service's text of a sign-in it no longer takes.
  void RecordExpiredSignIn();
  // Reads the failed reply's {"error": …} document: its code and message,
  // the message as the error text, or the service's expired text for
  // "invalid_grant".
  void ReadServiceError();
  // The content at the https link into the file, redirects followed as the
  // route allows; the API host is connected again at the end.
  bool FetchLink(std::string link, const LocalFile& file, const LinkRoute& route);
  // GETs the API path into the local file, the tokens renewed on a denial;
  // a redirect is followed to the content's own address as the route allows.
  bool DownloadFollowing(const std::string& path, const std::string& local, const LinkRoute& route);
  // A reply that broke off, or none: the service may have stored an upload.
  static bool MayHaveStored(const HttpRequest& request);

  // What the last reply told of the service's error; emptied at every reply.
  ServiceError m_ServiceError;

 private:
  // True when a denial may be answered by a renewal, which then succeeded.
  bool RenewAfterDenial();

  std::string m_strLabel;
  CloudService m_Service;
  const OAuthFlow* m_pFlow = nullptr;
  std::string m_strApiHost;
  std::string m_strAccessToken;
  std::string m_strRefreshToken;
  uint32_t m_nRenewals = 0;
  uint32_t m_nCallDepth = 0;
  bool m_bRenewalRefused = false;
  std::map<std::string, std::unique_ptr<HttpConnection>> m_Parked;
};

}  // namespace qv
