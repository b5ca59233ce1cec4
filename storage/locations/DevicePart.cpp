/*
 * Takes apart the text of a device location: the scheme before the first colon, the server part up
 * to the next backslash, and the folders behind it. ParseServerAddress then splits a server part
 * into login, host and port, and answers with an error sentence, or with an empty string on
 * success. The scheme and server handed back are views into the caller's text, which must outlive
 * them. The splitting of servers and folders looks for backslashes, while WithoutPassword works on
 * texts with "://".
 */
#include "storage/locations/DevicePart.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "platform/HexDigit.h"

namespace qv::device {
namespace {

// False for a "%" that two hexadecimal digits do not follow.
bool PercentDecoded(std::string_view text, std::string& decoded) {
  decoded.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int high = HexDigitValue(text[i + 1]), low = HexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    decoded += static_cast<char>(high * 16 + low);
    // Skips both digits, so a decoded "%" is not read again: "%2541" becomes "%41", not "A".
    i += 2;
  }
  return true;
}

// A line end or another control character would end a login's command early.
bool HoldsControlCharacter(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// The characters no host name holds: those that end or split an address, and
// blanks. Bytes of other scripts pass, for names written in them.
constexpr std::string_view kNotInHost("@:[]/\\?#%<>^|\" ", 15);

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string CheckedLogin(std::string_view text, const char* what, std::string& decoded) {
  // Control characters are looked for after decoding, so that "%0A" is caught as well as a raw
  // line end.
  if (!PercentDecoded(text, decoded))
    return std::string("the ") + what +
           " holds a \"%\" without two hexadecimal digits after it (write \"%\" as \"%25\")";
  if (HoldsControlCharacter(decoded)) return std::string("the ") + what + " holds a control character";
  return {};
}

std::string ParsePort(std::string_view text, uint32_t& port) {
  const auto* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, port);
  // The whole text must be digits: "80x" stops early, and a number too large for 32 bits sets the
  // error.
  if (text.empty() || stop != end || error != std::errc() || port == 0 || port > 65535)
    return "the port " + Quoted(text) + " is not a number from 1 to 65535";
  return {};
}

}  // namespace

bool SchemeOf(std::string_view text, std::string_view& scheme) {
  const size_t colon = text.find(':');
  if (text.empty() || colon == std::string_view::npos) return false;
  scheme = text.substr(0, colon);
  return true;
}

bool SplitServerPart(std::string_view text, std::string_view& server, std::string& remainder) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 >= text.size() || text[colon + 1] != '\\')
    return false;
  std::string_view after = text.substr(colon + 2);
  // The second backslash is optional: "ftp:\\host\a\b" and "ftp:\host\a\b" both give the server
  // "host" and the remainder "a\b".
  if (after.starts_with('\\')) after.remove_prefix(1);
  const size_t end = after.find('\\');
  server = after.substr(0, end);
  remainder = end == std::string_view::npos ? std::string() : std::string(after.substr(end + 1));
  return true;
}

bool SplitWithScheme(std::string_view text, std::string_view wanted, std::string_view& server,
                     std::string& remainder) {
  std::string_view scheme;
  // The scheme is compared exactly, case included. On false, server and remainder keep their old
  // values.
  return SchemeOf(text, scheme) && scheme == wanted && SplitServerPart(text, server, remainder);
}

std::string ParseServerAddress(std::string_view server, ServerAddress& address) {
  // Starts from an empty address, so nothing is left from an earlier parse. After an error the
  // fields filled so far stay set, so the result counts only when the returned text is empty.
  address = ServerAddress{};
  std::string_view hostAndPort = server;
  // The first "@" ends the login, so one inside a user name or password must be written "%40"; a
  // further raw "@" falls into the host and is refused there.
  if (const size_t at = server.find('@'); at != std::string_view::npos) {
    const std::string_view login = server.substr(0, at);
    hostAndPort = server.substr(at + 1);
    // The first colon parts user and password, so a password may hold colons, while a user name
    // needs "%3A". The split comes before decoding, which keeps an encoded colon inside its name.
    const size_t colon = login.find(':');
    std::string user;
    if (std::string why = CheckedLogin(login.substr(0, colon), "user name", user); !why.empty())
      return why;
    if (user.empty()) return "the user name before \"@\" is empty";
    address.user = std::move(user);
    if (colon != std::string_view::npos) {
      std::string password;
      if (std::string why = CheckedLogin(login.substr(colon + 1), "password", password);
          !why.empty())
        return why;
      address.password = std::move(password);
    }
  }
  std::string_view afterHost;
  // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:8080" gives the host
  // "::1" and the port 8080. The host is stored without them, and HostInAddress puts them back.
  if (hostAndPort.starts_with('[')) {
    const size_t close = hostAndPort.find(']');
    const std::string_view literal = hostAndPort.substr(1, close - 1);
    if (close == std::string_view::npos || literal.find(':') == std::string_view::npos ||
        literal.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
      return "the host " +
             Quoted(close == std::string_view::npos ? hostAndPort : hostAndPort.substr(0, close + 1)) +
             " is no IPv6 address";
    address.host = literal;
    afterHost = hostAndPort.substr(close + 1);
    if (!afterHost.empty() && !afterHost.starts_with(':'))
      return "the text " + Quoted(afterHost) + " after the IPv6 address is no port";
  } else {
    const size_t colon = hostAndPort.find(':');
    const std::string_view host = hostAndPort.substr(0, colon);
    if (const size_t bad = host.find_first_of(kNotInHost); bad != std::string_view::npos)
      return "the host " + Quoted(host) + " holds " + Quoted(host.substr(bad, 1)) +
             ", which no host name holds";
    if (HoldsControlCharacter(host)) return "the host holds a control character";
    address.host = host;
    if (colon != std::string_view::npos) afterHost = hostAndPort.substr(colon);
  }
  // A ":" with nothing after it names the scheme's own port.
  if (afterHost.size() > 1) {
    uint32_t port = 0;
    if (std::string why = ParsePort(afterHost.substr(1), port); !why.empty()) return why;
    address.port = port;
  }
  // An entirely empty server part is accepted and gives an empty address; only a login or a port
  // needs a host beside it.
  if (address.host.empty() && (address.user || address.port)) return "the host is missing";
  return {};
}

std::string HostInAddress(std::string_view host) {
  if (host.find(':') == std::string_view::npos) return std::string(host);
  return "[" + std::string(host) + "]";
}

std::string WithoutPassword(std::string_view text) {
  const size_t scheme = text.find("://");
  if (scheme == std::string_view::npos) return std::string(text);
  const size_t server = scheme + 3;
  // Limits the search for "@" to the server part, so an "@" in a folder name is not taken for the
  // end of a login.
  const size_t end = std::min(text.find_first_of("/\\", server), text.size());
  const size_t at = text.substr(0, end).find('@', server);
  const size_t colon = text.substr(0, at).find(':', server);
  if (at == std::string_view::npos || colon == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, colon + 1)) + "***" + std::string(text.substr(at));
}

std::string TakeFirstFolder(std::string& rest) {
  // From "bucket\a\b" this returns "bucket" and leaves "a\b"; without a backslash the whole text
  // is returned and the rest becomes empty.
  const size_t end = rest.find('\\');
  std::string first = rest.substr(0, end);
  rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
  return first;
}

}  // namespace qv::device
