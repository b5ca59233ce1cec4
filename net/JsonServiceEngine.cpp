/*
 * Carries the calls of a token-based JSON service over HTTPS. A call runs as an attempt inside
 * Renewing, which renews the tokens after a denial and runs the attempt again with a new request.
 * ConnectSecure switches the current connection between hosts, and the token and link detours
 * switch back to the API host before they return, because requests go to whichever host is
 * current. SetAccount has to come first, as it supplies the hosts, the tokens and the renewal
 * flow.
 */
#include "net/JsonServiceEngine.h"

#include "framework/values/Encoding.h"
#include "net/HttpsAddress.h"
#include "net/JsonReply.h"

namespace qv {

void CJsonServiceEngine::SetAccount(const CloudService& service, std::string accessToken,
                                    std::string refreshToken) {
  m_Service = service;
  // Null when the tag has no flow; renewal then fails without a request.
  m_pFlow = FindOAuthFlow(service.tag);
  m_strApiHost = service.Host("api");
  m_strAccessToken = std::move(accessToken);
  m_strRefreshToken = std::move(refreshToken);
}

bool CJsonServiceEngine::OpenInternetSession() {
  // Parked connections belong to the session that opened them, so none may outlive it into the
  // next one.
  m_Parked.clear();
  return CHttpEngine::OpenInternetSession();
}

bool CJsonServiceEngine::CloseInternetSession() {
  m_Parked.clear();
  return CHttpEngine::CloseInternetSession();
}

bool CJsonServiceEngine::ConnectSecure(const std::string& host) {
  if (m_pSession && m_pConnection) {
    const HttpServer& current = m_pConnection->Server();
    if (current.host == host) return true;
    const std::string parked = current.host;
    // The connection to the other host is set aside, not closed. Going from the API host to a
    // content host and back thus opens two connections, not three.
    m_Parked[parked] = std::move(m_pConnection);
  }
  if (const auto parked = m_Parked.find(host); m_pSession && parked != m_Parked.end()) {
    m_pConnection = std::move(parked->second);
    // Taken out of the map once it is current: a connection is either current or parked, not both.
    m_Parked.erase(parked);
    return true;
  }
  m_pConnection.reset();
  HttpServer server;
  server.secure = true;
  server.host = host;
  server.port = 443;
  if (!Connect(server)) return false;
  SetInternetOptions();
  return true;
}

bool CJsonServiceEngine::CheckServerReply(HttpRequest& request) {
  // Emptied before the base class judges the reply, so an error code left by an earlier failure
  // can't be taken for this reply's.
  m_ServiceError = {};
  return CHttpEngine::CheckServerReply(request);
}

void CJsonServiceEngine::ReadServiceError() {
  CJsonReply json;
  if (!json.Parse(FailedBody())) return;
  const auto error = json.Members().find("error");
  if (error == json.Members().end()) return;
  // "error" comes in two shapes: an object with code and message, or a plain string as OAuth
  // replies have it.
  if (error->second->type == JsonType::Object) {
    CJsonReply::GetString("code", error->second->members, m_ServiceError.code);
    CJsonReply::GetString("message", error->second->members, m_ServiceError.message);
    if (!m_ServiceError.message.empty()) SetErrorText(m_ServiceError.message);
  } else if (error->second->type == JsonType::String && error->second->text == "invalid_grant") {
    RecordExpiredSignIn();
  }
}

void CJsonServiceEngine::RecordExpiredSignIn() {
  if (m_pFlow) SetErrorText(m_pFlow->expiredText);
}

bool CJsonServiceEngine::RefreshOAuthAccessToken() {
  m_bRenewalRefused = false;
  bool renewed = false;
  if (m_pFlow && !m_pFlow->renewalPath.empty() && ConnectSecure(Host(m_pFlow->renewalRole))) {
    // The form is percent-encoded: a secret or token may hold "&" or "+".
    const std::string body =
        FilledForm(m_pFlow->renewalForm, {{"id", ::UrlEncode(m_Service.clientId)},
                                          {"secret", ::UrlEncode(m_Service.clientSecret)},
                                          {"refresh", ::UrlEncode(m_strRefreshToken)}});
    const auto request = OpenRequestVerb("POST", std::string(m_pFlow->renewalPath));
    std::string reply;
    if (request && request->AddHeader("Content-Type: application/x-www-form-urlencoded")) {
      InternetFileWrite(*request, body.data(), body.size());
      if (Exchange(*request, reply)) {
        CJsonReply json;
        json.Parse(reply);
        std::string access, refresh;
        // An empty access token is none: a request with it is refused again.
        const bool hasAccess =
            CJsonReply::GetString("access_token", json.Members(), access) && !access.empty();
        const bool hasRefresh = m_pFlow->renewalGivesRefreshToken &&
                                CJsonReply::GetString("refresh_token", json.Members(), refresh);
        if (hasAccess) m_strAccessToken = access;
        if (hasRefresh) m_strRefreshToken = refresh;
        // Where the flow hands out a new refresh token with each renewal, a reply lacking it
        // counts as failed even though it brought an access token.
        renewed = hasAccess && (hasRefresh || !m_pFlow->renewalGivesRefreshToken);
        if (!renewed) SetErrorText(m_strLabel + "::RefreshOAuthAccessToken::NoToken");
      } else if (m_dwStatusCode == 400 || m_dwStatusCode == 401) {
        // The service answered and said no: the sign-in is spent.
        m_bRenewalRefused = true;
        CJsonReply json;
        std::string code;
        if (json.Parse(FailedBody()) && CJsonReply::GetString("error", json.Members(), code) &&
            code == "invalid_grant")
          RecordExpiredSignIn();
      }
    }
  }
  // Connecting comes first in the condition: after a failed renewal too, the current connection
  // must leave the token host.
  return ConnectSecure(m_strApiHost) && renewed;
}

bool CJsonServiceEngine::RenewAfterDenial() {
  // The renewal stands last, so it is tried only for a denial with renewals left. Other failures,
  // a 500 for example, end the loop in Renewing at once.
  if (!IsDenial() || m_nRenewals >= kRenewalLimit || !RefreshOAuthAccessToken()) return false;
  ++m_nRenewals;
  return true;
}

bool CJsonServiceEngine::Renewing(const std::function<Attempt()>& attempt) {
  // Only depth 0 resets the count. If an outer call has used two renewals, a call nested in its
  // attempt has one left of the three; a lone call runs its attempt at most four times.
  const bool outermost = m_nCallDepth++ == 0;
  Attempt made = attempt();
  while (made == Attempt::Renewable && RenewAfterDenial()) made = attempt();
  --m_nCallDepth;
  if (outermost) m_nRenewals = 0;
  return made == Attempt::Done;
}

bool CJsonServiceEngine::TypesAsJson(const std::string&, bool withBody) const { return withBody; }

bool CJsonServiceEngine::DoRequestVerb(const std::string& verb, const std::string& path,
                                       const std::string* body, std::string* reply) {
  return Renewing([&] {
    // Opened anew in each attempt, because a renewal switches connections and the headers must be
    // applied again with the new token.
    const auto request = OpenRequestVerb(verb, path);
    if (!request) {
      SetErrorText(m_strLabel + "::Start::unable_to_connect_remote_server");
      return Attempt::Failed;
    }
    if (!ApplyRequestHeaders(kHttpGet, path, *request)) return Attempt::Failed;
    if (TypesAsJson(verb, body != nullptr)) request->AddHeader("Content-Type: application/json");
    if (body) InternetFileWrite(*request, body->data(), body->size());
    return RenewableUnless(reply ? Exchange(*request, *reply) : Exchange(*request));
  });
}

bool CJsonServiceEngine::DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                                   ISyncBuffer* reply) {
  return ExchangeBuffers(verb, body, reply,
                         [&](const char* text, const std::string* sent, std::string* got) {
                           return DoRequestVerb(text, RequestPath(path), sent, got);
                         });
}

bool CJsonServiceEngine::ExchangeBuffers(int32_t verb, ISyncBuffer* body, ISyncBuffer* reply,
                                         const TextExchange& send) {
  const char* text = HttpVerbText(verb);
  if (!text) return false;
  std::string sent;
  if (body)
    if (const SyncByteArray bytes = SyncBufferToByteArray(body)) sent = bytes.View();
  std::string got;
  if (!send(text, body ? &sent : nullptr, reply ? &got : nullptr)) return false;
  // An empty reply body is a success and leaves the caller's buffer untouched.
  if (!reply || got.empty()) return true;
  uint64_t count = 0;
  return InternetFileReadBuffer(reply, count)(got);
}

bool CJsonServiceEngine::FetchLink(std::string link, const LocalFile& file,
                                   const LinkRoute& route) {
  bool done = false;
  for (uint32_t made = 0;; ++made) {
    // Tested before each request: with a limit of 2, the link and one redirect are fetched, and a
    // second redirect ends here.
    if (made == route.requests) {
      if (route.tooManyRedirects) SetErrorText(route.tooManyRedirects);
      break;
    }
    std::string host, path;
    if (!SplitHttpsAddress(link, host, path)) {
      SetErrorText(route.notHttps);
      break;
    }
    if (!ConnectSecure(host)) break;
    const auto request = OpenRequestVerb("GET", path);
    if (!request || (route.withToken && !ApplyRequestHeaders(kHttpGet, path, *request))) break;
    done = ExchangeInto(*request, file);
    const std::optional<std::string> location = request->Header("Location");
    // Only a 3xx reply that names a location goes round again; success, other statuses and a
    // redirect without a location stop the loop.
    if (done || m_dwStatusCode < 300 || m_dwStatusCode >= 400 || !location) break;
    link = *location;
  }
  // The API host is connected again even after a failed download, hence its place before the
  // result. If that fails, the call fails although the file may be complete.
  return ConnectSecure(m_strApiHost) && done;
}

bool CJsonServiceEngine::DownloadFollowing(const std::string& path, const std::string& local,
                                           const LinkRoute& route) {
  // Opened once, ahead of the first request, so a local path that can't be opened costs no
  // traffic; repeated attempts share the same file.
  const LocalFile file = LocalFile::ForDownload(local);
  if (!file) {
    SetErrorText(m_strLabel + "::GetFile::OpenLocalFile");
    return false;
  }
  return Renewing([&] {
    const auto request = OpenRequestVerb("GET", path);
    if (!request || !ApplyRequestHeaders(kHttpGet, path, *request)) return Attempt::Failed;
    if (ExchangeInto(*request, file)) return Attempt::Done;
    if (m_dwStatusCode < 300 || m_dwStatusCode >= 400) return Attempt::Renewable;
    // A failure at the link is final: a 401 from the content host doesn't renew the tokens. The
    // request above isn't counted in the route's limit.
    return FetchLink(request->Header("Location").value_or(""), file, route) ? Attempt::Done
                                                                            : Attempt::Failed;
  });
}

bool CJsonServiceEngine::MayHaveStored(const HttpRequest& request) {
  // Meant for an exchange that failed: status 0 means no reply came, and a 2xx that still failed
  // broke off later. With a 404 or 500 the service did answer, and refused.
  return request.Status() == 0 || (request.Status() >= 200 && request.Status() < 300);
}

}  // namespace qv
