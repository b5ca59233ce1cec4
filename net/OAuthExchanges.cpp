/*
 * Carries a sign-in from the browser address to the tokens, with the differences between services
 * held in one table. AuthorizationUrl fills a service's row into the address to open; when the
 * browser returns, OnOAuthRedirect reads the code, checks the state, posts the form of
 * TokenRequestBody and picks the tokens out of the reply. The outcome goes to the listener, which
 * holds the state and port of this attempt. The renewal fields are only data here.
 */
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

// A new service needs its row here. `authorize` and `codeForm` must agree on {redirect}, as OAuth
// compares the two addresses: three rows send it in both, box in neither. An empty `renewalForm`
// goes with a service whose sign-in gives no refresh token, as in the dropbox row.
constexpr OAuthFlow kFlows[] = {
    {.tag = "gdrive",
     .authorize = "/o/oauth2/auth?client_id={id}&scope={scope}&redirect_uri={redirect}"
                  "&response_type=code&state={state}",
     .scope = "https://www.googleapis.com/auth/drive",
     .codePath = "/token",
     .codeForm = "code={code}&client_id={id}&client_secret={secret}&redirect_uri={redirect}"
                 "&grant_type=authorization_code",
     .signInGivesRefreshToken = true,
     .renewalRole = "api",
     .renewalPath = "/oauth2/v4/token",
     .renewalForm =
         "client_id={id}&client_secret={secret}&refresh_token={refresh}&grant_type=refresh_token",
     .renewalGivesRefreshToken = false,
     .expiredText = "Authentication data has expired. Please authorize synchronizer for access "
                    "to your Google Drive storage again."},
    {.tag = "onedrive",
     .authorize = "/common/oauth2/v2.0/authorize?response_type=code&client_id={id}"
                  "&redirect_uri={redirect}&scope={scope}&state={state}",
     .scope = "files.readwrite.all offline_access user.read",
     .codePath = "/common/oauth2/v2.0/token",
     .codeForm = "code={code}&client_id={id}&client_secret={secret}&redirect_uri={redirect}"
                 "&grant_type=authorization_code",
     .signInGivesRefreshToken = true,
     .renewalRole = "token",
     .renewalPath = "/common/oauth2/v2.0/token",
     .renewalForm = "client_id={id}&redirect_uri=&client_secret={secret}&refresh_token={refresh}"
                    "&grant_type=refresh_token",
     .renewalGivesRefreshToken = true,
     .expiredText = "Authentication data has expired. Please authorize synchronizer for access "
                    "to your OneDrive storage again."},
    {.tag = "dropbox",
     .authorize = "/oauth2/authorize?client_id={id}&redirect_uri={redirect}&response_type=code"
                  "&state={state}&force_reapprove=true",
     .scope = "",
     .codePath = "/oauth2/token",
     .codeForm = "client_id={id}&client_secret={secret}&code={code}&redirect_uri={redirect}"
                 "&grant_type=authorization_code",
     .signInGivesRefreshToken = false,
     .renewalRole = "",
     .renewalPath = "",
     .renewalForm = "",
     .renewalGivesRefreshToken = false,
     .expiredText = "Authentication data has expired. Please authorize synchronizer for access "
                    "to your Dropbox account again"},
    {.tag = "box",
     .authorize = "/api/oauth2/authorize?client_id={id}&response_type=code&state={state}",
     .scope = "",
     .codePath = "/api/oauth2/token",
     .codeForm = "client_id={id}&client_secret={secret}&code={code}&grant_type=authorization_code",
     .signInGivesRefreshToken = true,
     .renewalRole = "token",
     .renewalPath = "/api/oauth2/token",
     .renewalForm =
         "grant_type=refresh_token&client_id={id}&client_secret={secret}&refresh_token={refresh}",
     .renewalGivesRefreshToken = true,
     .expiredText = "Authentication data has expired. Please authorize synchronizer for access "
                    "to your Box storage again."},
};

}  // namespace

const OAuthFlow* FindOAuthFlow(std::string_view tag) {
  for (const OAuthFlow& flow : kFlows)
    if (flow.tag == tag) return &flow;
  return nullptr;
}

// Copies up to each brace pair, then the value. A name not in `values` leaves nothing, and a
// value's own braces are not read again: "a={id}&b={x}" with id 7 gives "a=7&b=". Without a
// closing brace the rest is copied as it is.
std::string FilledForm(std::string_view form,
                       std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string filled;
  while (!form.empty()) {
    const size_t open = form.find('{');
    const size_t close = form.find('}', open);
    if (open == std::string_view::npos || close == std::string_view::npos) break;
    filled += form.substr(0, open);
    const std::string_view name = form.substr(open + 1, close - open - 1);
    for (const auto& [key, value] : values)
      if (key == name) filled += value;
    form.remove_prefix(close + 1);
  }
  return filled += form;
}

// In "session_state=1&state=2" the hit for "state" at 8 stands behind "_" and is passed over; the
// one at 16 stands behind "&" and gives "2". A value too long ends the search with false rather
// than being cut, and `value` is then unchanged.
bool FindNameValue(std::string_view text, std::string_view name, std::string& value,
                   size_t capacity) {
  if (name.empty()) return false;
  for (size_t at = text.find(name); at != std::string_view::npos;
       at = text.find(name, at + 1)) {
    // A name only counts whole: at the start or behind a separator.
    if (at > 0 && text[at - 1] != '&' && text[at - 1] != '?') continue;
    std::string_view rest = SkipBlanks(text.substr(at + name.size()));
    // The name must end here too: "code" does not match "code_challenge=x".
    if (!rest.starts_with('=')) continue;
    rest = SkipBlanks(rest.substr(1));
    const std::string_view found = rest.substr(0, rest.find_first_of(" &\t\r\n"));
    if (found.size() >= capacity) return false;
    value.assign(found);
    return true;
  }
  return false;
}

// Cuts "code=ab&state=7" out of "GET /?code=ab&state=7 HTTP/1.1". The query must be followed by a
// blank or line end, so a request cut off inside it is refused instead of giving a shortened
// value.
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
  // This bound applies before `capacity`, so the default of 4096 never comes into play.
  if (query.size() >= 1024) return false;
  return FindNameValue(query, name, value, capacity);
}

// from_chars takes digits without a sign or leading blanks, and fails beyond 32 bits; the check of
// `end` refuses a tail, as in "12x".
bool CheckState(uint32_t expected, std::string_view request) {
  std::string text;
  if (!GetQueryParameter(request, "state", text, 64) || text.empty()) return false;
  uint32_t got = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), got);
  return error == std::errc() && end == text.data() + text.size() && got == expected;
}

std::string PercentEncodeBytes(std::string_view text) { return ::UrlEncode(text); }

// Takes the first place the member's name stands. For "access_token" in {"access_token" : "abc"}
// the steps drop the quotation mark, blank, colon, blank and opening mark, then read up to the
// next mark: abc. Escapes inside the value are not decoded.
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
  const OAuthFlow* flow = FindOAuthFlow(service.tag);
  if (!flow) return {};
  // One list of values serves every service: box has neither {scope} nor {redirect}, and
  // FilledForm passes them over.
  return "https://" + service.Host("authorize") +
         FilledForm(flow->authorize, {{"id", PercentEncodeBytes(service.clientId)},
                                      {"scope", PercentEncodeBytes(flow->scope)},
                                      {"redirect", PercentEncodeBytes(RedirectUri(port))},
                                      {"state", std::to_string(state)}});
}

// The code goes in unencoded since GetQueryParameter left it as the browser sent it: encoding
// again would turn "%2F" into "%252F". The port must be the one AuthorizationUrl was given.
std::string TokenRequestBody(const CloudService& service, std::string_view code, int port) {
  const OAuthFlow* flow = FindOAuthFlow(service.tag);
  if (!flow) return {};
  return FilledForm(flow->codeForm, {{"code", std::string(code)},
                                     {"id", PercentEncodeBytes(service.clientId)},
                                     {"secret", PercentEncodeBytes(service.clientSecret)},
                                     {"redirect", PercentEncodeBytes(RedirectUri(port))}});
}

// An unknown service counts as needing one, the stricter answer.
bool RequiresRefreshToken(const CloudService& service) {
  const OAuthFlow* flow = FindOAuthFlow(service.tag);
  return !flow || flow->signInGivesRefreshToken;
}

// `reply` changes only on success. The status is not looked at here: a reply refusing the code
// shows up in OnOAuthRedirect as one without a token.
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
  // Compared before the code is sent on, so a return that does not belong to this attempt costs no
  // exchange.
  if (!CheckState(listener.State(), request)) {
    outcome.code.clear();
    outcome.result = kOAuthIncorrectState;
    listener.SetOutcome(std::move(outcome));
    return true;
  }
  std::string reply;
  const OAuthFlow* flow = FindOAuthFlow(service.tag);
  if (flow && !service.clientId.empty() &&
      PostFormRequest(service.Host("token"), std::string(flow->codePath),
                      TokenRequestBody(service, outcome.code, listener.Port()), reply)) {
    outcome.accessToken = ExtractToken(reply, "access_token");
    if (!outcome.accessToken.empty() && RequiresRefreshToken(service))
      outcome.refreshToken = ExtractToken(reply, "refresh_token");
  }
  const bool signedIn = !outcome.accessToken.empty() &&
                        (!RequiresRefreshToken(service) || !outcome.refreshToken.empty());
  // Half a sign-in is dropped whole. A non-empty result is what the listener takes for failure.
  if (!signedIn) {
    outcome.accessToken.clear();
    outcome.refreshToken.clear();
    outcome.result = service.clientId.empty() ? kOAuthNoClient : kOAuthInvalidRequest;
  }
  // Recorded before returning, as the listener reads the outcome straight after to choose the page
  // it sends the browser to.
  listener.SetOutcome(std::move(outcome));
  return true;
}

}  // namespace qv
