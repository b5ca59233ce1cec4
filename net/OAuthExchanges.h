// The service halves of an OAuth sign-in: the authorisation address the
// browser opens, the reading of the browser's return to the loopback
// listener, and the exchange of its code for tokens in one HTTPS form post;
// and what each service's clients send to renew the tokens. Codes, tokens
// and secrets never reach an error text: a failed sign-in is told only by
// the fixed texts below or by the service's own "error" value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "net/CloudServices.h"

namespace qv {

class COAuthListenerThread;

// The result texts of a failed sign-in.
inline constexpr std::string_view kOAuthUnknownError = "unknown error";
inline constexpr std::string_view kOAuthIncorrectState = "incorrect state";
inline constexpr std::string_view kOAuthInvalidRequest = "invalid request";
inline constexpr std::string_view kOAuthNoClient = "no client registration";

// The longest token reply read; a longer one fails the exchange.
inline constexpr size_t kTokenReplyLimit = 4094;

// What one service's sign-in and renewal send. The addresses and forms name
// their values in braces: {id}, {secret}, {redirect}, {scope}, {refresh}
// and {state} go percent-encoded, {code} as the browser brought it.
struct OAuthFlow {
  std::string_view tag;
  // The sign-in page's path and query on the "authorize" host.
  std::string_view authorize;
  std::string_view scope;
  // Where and how the code is exchanged for tokens, on the "token" host.
  std::string_view codePath;
  std::string_view codeForm;
  bool signInGivesRefreshToken;
  // Where and how the clients renew the tokens ("" for a service whose
  // access token does not expire), on the host of that role.
  std::string_view renewalRole;
  std::string_view renewalPath;
  std::string_view renewalForm;
  // A renewal's reply brings a new refresh token too, which it must.
  bool renewalGivesRefreshToken;
  // The error of a sign-in the service no longer takes.
  std::string_view expiredText;
};

// The flow of the service of the tag; null for an unknown service.
const OAuthFlow* FindOAuthFlow(std::string_view tag);
// The form with each "{name}" replaced by the value of that name.
std::string FilledForm(std::string_view form,
                       std::initializer_list<std::pair<std::string_view, std::string>> values);

// The value of the query parameter of exactly that name ("state" is not
// "session_state") in the request line "GET /path?query HTTP/1.1", as it
// came (not percent-decoded); false without one or for a value of
// `capacity` bytes or more.
bool GetQueryParameter(std::string_view request, std::string_view name, std::string& value,
                       size_t capacity = 4096);
// The value behind "name=" in an "a=1&b=2" text, the name matched whole.
bool FindNameValue(std::string_view text, std::string_view name, std::string& value,
                   size_t capacity);
// The request's "state" read as a 32-bit unsigned number equals the one sent.
bool CheckState(uint32_t expected, std::string_view request);
// Every byte but A-Z, a-z, 0-9 and "-._~" as "%XX".
std::string PercentEncodeBytes(std::string_view text);
// The string value of the member in a token reply, read without parsing the
// reply; empty when there is none.
std::string ExtractToken(std::string_view reply, std::string_view member);

// The address the browser opens to sign in; empty for an unknown service.
std::string AuthorizationUrl(const CloudService& service, int port, uint32_t state);
// The form body exchanging the code (sent as it came) for tokens.
std::string TokenRequestBody(const CloudService& service, std::string_view code, int port);
// True when the service issues a refresh token with every sign-in.
bool RequiresRefreshToken(const CloudService& service);

// POSTs the form to https://host/path; the reply's body (at most
// kTokenReplyLimit bytes) into `reply`. False when no whole reply came.
bool PostFormRequest(const std::string& host, const std::string& path, const std::string& body,
                     std::string& reply);

// The redirect handler of every service: reads the code and the state,
// exchanges the code and records the outcome in the listener. Always true:
// every request that reaches the listener ends the sign-in.
bool OnOAuthRedirect(const CloudService& service, COAuthListenerThread& listener,
                     const std::string& request);

}  // namespace qv
