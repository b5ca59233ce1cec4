#include "net/OAuthExchanges.h"

#include <charconv>
#include <cstdio>

#include "framework/core/Globals.h"
#include "framework/values/Encoding.h"
#include "net/OAuthListener.h"
#include "platform/HttpPost.h"

namespace qv {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view SkipBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string RedirectUri(int port) { return "http://localhost:" + std::to_string(port); }

// The token path on the service's token host.
const char* TokenPath(std::string_view tag) {
  if (tag == "gdrive") return "/token";
  if (tag == "onedrive") return "/common/oauth2/v2.0/token";
  if (tag == "dropbox") return "/oauth2/token";
  if (tag == "box") return "/api/oauth2/token";
  return nullptr;
}

}  // namespace

bool FindNameValue(std::string_view text, std::string_view name, std::string& value,
                   size_t capacity) {
  if (name.empty()) return false;
  for (size_t at = text.find(name); at != std::string_view::npos;
       at = text.find(name, at + 1)) {
    // A name only counts whole: at the start or behind a separator.
    if (at > 0 && text[at - 1] != '&' && text[at - 1] != '?') continue;
    std::string_view rest = SkipBlanks(text.substr(at + name.size()));
    if (!rest.starts_with('=')) continue;
    rest = SkipBlanks(rest.substr(1));
    const std::string_view found = rest.substr(0, rest.find_first_of(" &\t\r\n"));
    if (found.size() >= capacity) return false;
    value.assign(found);
    return true;
  }
  return false;
}

bool GetQueryParameter(std::string_view request, std::string_view name, std::string& value,
                       size_t capacity) {
  request = SkipBlanks(request);
  if (!request.starts_with("GET ")) return false;
  request = SkipBlanks(request.substr(4));
  const size_t mark = request.find('?');
  if (mark == std::string_view::npos) return false;
  const size_t end = request.find_first_of(" \t\r\n", mark);
  if (end == std::string_view::npos) return false;
  const std::string_view query = request.substr(mark + 1, end - mark - 1);
  if (query.size() >= 1024) return false;
  return FindNameValue(query, name, value, capacity);
}

bool CheckState(uint32_t expected, std::string_view request) {
  std::string text;
  if (!GetQueryParameter(request, "state", text, 64) || text.empty()) return false;
  uint32_t got = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), got);
  return error == std::errc() && end == text.data() + text.size() && got == expected;
}

std::string PercentEncodeBytes(std::string_view text) { return ::UrlEncode(text); }

std::string ExtractToken(std::string_view reply, std::string_view member) {
  const size_t at = reply.find(member);
  if (at == std::string_view::npos) return {};
  std::string_view rest = reply.substr(at + member.size());
  if (rest.starts_with('"')) rest.remove_prefix(1);
  rest = SkipBlanks(rest);
  if (!rest.starts_with(':')) return {};
  rest = SkipBlanks(rest.substr(1));
  if (rest.starts_with('"')) rest.remove_prefix(1);
  const size_t close = rest.find('"');
  return close == std::string_view::npos ? std::string() : std::string(rest.substr(0, close));
}

std::string AuthorizationUrl(const CloudService& service, int port, uint32_t state) {
  const std::string host = service.Host("authorize");
  const std::string id = PercentEncodeBytes(service.clientId);
  const std::string redirect = PercentEncodeBytes(RedirectUri(port));
  const std::string number = std::to_string(state);
  const std::string& tag = service.tag;
  if (tag == "gdrive")
    return "https://" + host + "/o/oauth2/auth?client_id=" + id + "&scope=" +
           PercentEncodeBytes("https://www.googleapis.com/auth/drive") +
           "&redirect_uri=" + redirect + "&response_type=code&state=" + number;
  if (tag == "onedrive")
    return "https://" + host + "/common/oauth2/v2.0/authorize?response_type=code&client_id=" +
           id + "&redirect_uri=" + redirect + "&scope=" +
           PercentEncodeBytes("files.readwrite.all offline_access user.read") +
           "&state=" + number;
  if (tag == "dropbox")
    return "https://" + host + "/oauth2/authorize?client_id=" + id + "&redirect_uri=" +
           redirect + "&response_type=code&state=" + number + "&force_reapprove=true";
  if (tag == "box")
    return "https://" + host + "/api/oauth2/authorize?client_id=" + id +
           "&response_type=code&state=" + number;
  return {};
}

std::string TokenRequestBody(const CloudService& service, std::string_view code, int port) {
  const std::string id = PercentEncodeBytes(service.clientId);
  const std::string secret = PercentEncodeBytes(service.clientSecret);
  const std::string redirect = PercentEncodeBytes(RedirectUri(port));
  const std::string given(code);
  const std::string& tag = service.tag;
  if (tag == "gdrive" || tag == "onedrive")
    return "code=" + given + "&client_id=" + id + "&client_secret=" + secret +
           "&redirect_uri=" + redirect + "&grant_type=authorization_code";
  if (tag == "dropbox")
    return "client_id=" + id + "&client_secret=" + secret + "&code=" + given +
           "&redirect_uri=" + redirect + "&grant_type=authorization_code";
  if (tag == "box")
    return "client_id=" + id + "&client_secret=" + secret + "&code=" + given +
           "&grant_type=authorization_code";
  return {};
}

bool RequiresRefreshToken(const CloudService& service) { return service.tag != "dropbox"; }

bool PostFormRequest(const std::string& host, const std::string& path, const std::string& body,
                     std::string& reply) {
  HttpPostRequest post;
  post.url = "https://" + host + path;
  post.userAgent = std::string(CThreadGlobals::Instance().ProductTitle());
  post.headers = {"Content-Type: application/x-www-form-urlencoded"};
  post.body = body;
  post.replyLimit = kTokenReplyLimit;
  HttpPostAnswer answer = HttpPost(post);
  if (!answer.answered) return false;
  reply = std::move(answer.reply);
  return true;
}

bool OnOAuthRedirect(const CloudService& service, COAuthListenerThread& listener,
                     const std::string& request) {
  OAuthOutcome outcome;
  if (!GetQueryParameter(request, "code", outcome.code)) {
    std::string error;
    outcome.result = GetQueryParameter(request, "error", error) && !error.empty()
                         ? error
                         : std::string(kOAuthUnknownError);
    listener.SetOutcome(std::move(outcome));
    return true;
  }
  if (!CheckState(listener.State(), request)) {
    outcome.code.clear();
    outcome.result = kOAuthIncorrectState;
    listener.SetOutcome(std::move(outcome));
    return true;
  }
  std::string reply;
  const char* path = TokenPath(service.tag);
  if (path && !service.clientId.empty() &&
      PostFormRequest(service.Host("token"), path,
                      TokenRequestBody(service, outcome.code, listener.Port()), reply)) {
    outcome.accessToken = ExtractToken(reply, "access_token");
    if (!outcome.accessToken.empty() && RequiresRefreshToken(service))
      outcome.refreshToken = ExtractToken(reply, "refresh_token");
  }
  const bool signedIn = !outcome.accessToken.empty() &&
                        (!RequiresRefreshToken(service) || !outcome.refreshToken.empty());
  if (!signedIn) {
    outcome.accessToken.clear();
    outcome.refreshToken.clear();
    outcome.result = service.clientId.empty() ? kOAuthNoClient : kOAuthInvalidRequest;
  }
  listener.SetOutcome(std::move(outcome));
  return true;
}

}  // namespace qv
