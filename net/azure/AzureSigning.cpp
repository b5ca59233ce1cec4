/*
 * Signs Azure requests with the account's shared key. ApplyRequestHeaders takes the time once,
 * reduces the target to its canonical form, has StringToSign lay out the text to be signed, and
 * hands both text and date to SignRequest, which adds the headers. The server builds the same text
 * from the request it receives, so each line break, the order of the query lines and the date must
 * agree with what is sent. A failure at any step returns false before a header is added.
 */
#include <algorithm>
#include <ctime>

#include "framework/values/Encoding.h"
#include "framework/values/Hashing.h"
#include "net/azure/AzureEngine.h"
#include "platform/Text.h"

namespace qv {
namespace {

// Indexed by tm_wday, which counts from Sunday as 0. The fixed English names keep the date free of
// the process locale, which strftime would follow.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kHttpDateMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Holds for 0 to 99 only: 7 gives "07", while 100 would give a character beyond '9'.
void AppendTwoDigits(std::string& text, int value) {
  text += static_cast<char>('0' + value / 10);
  text += static_cast<char>('0' + value % 10);
}

// Lines compare by UTF-16 code unit; for the ASCII names and the UTF-8
// values of a query that is the order of their bytes but for characters
// beyond the basic plane, which no query of this client holds.
bool Utf16Less(const std::string& left, const std::string& right) {
  // The casts matter where char is signed: byte 0xC3 would compare as -61 there and sort before
  // the ASCII characters.
  return std::lexicographical_compare(
      left.begin(), left.end(), right.begin(), right.end(),
      [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
}

}  // namespace

// The epoch itself gives "Thu, 01 Jan 1970 00:00:00 GMT": tm_wday is 4, tm_mon is 0 and tm_year is
// 70, counted from 1900.
std::string CAzureEngine::FormatRequestDate(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::string text = kDays[utc.tm_wday];
  text += ", ";
  AppendTwoDigits(text, utc.tm_mday);
  text += ' ';
  text += kHttpDateMonths[utc.tm_mon];
  text += ' ' + std::to_string(utc.tm_year + 1900) + ' ';
  AppendTwoDigits(text, utc.tm_hour);
  text += ':';
  AppendTwoDigits(text, utc.tm_min);
  text += ':';
  AppendTwoDigits(text, utc.tm_sec);
  return text + " GMT";
}

// Turns "box?restype=container&comp=list" into "box", "comp:list" and "restype:container", joined
// by line breaks. The path part is kept as given, still encoded.
std::string CAzureEngine::CanonicalizedResource(std::string_view target) {
  const size_t mark = target.find('?');
  std::string resource(target.substr(0, mark));
  if (mark == std::string_view::npos) return resource;
  std::vector<std::string> lines;
  std::string_view query = target.substr(mark + 1);
  while (!query.empty()) {
    // Without a further '&' the find gives npos, which the minimum turns into the rest of the
    // query.
    const size_t end = std::min(query.find('&'), query.size());
    std::string piece(query.substr(0, end));
    query.remove_prefix(std::min(end + 1, query.size()));
    if (piece.empty()) continue;
    // The split and this swap come before decoding, so an encoded '&' or '=' inside a value stays
    // part of the value. Only the first '=' separates name from value.
    if (const size_t equals = piece.find('='); equals != std::string::npos) piece[equals] = ':';
    lines.push_back(UrlDecode(piece, true));
  }
  std::sort(lines.begin(), lines.end(), Utf16Less);
  for (const std::string& line : lines) resource += "\n" + line;
  return resource;
}

std::string CAzureEngine::StringToSign(std::string_view verb, std::string_view contentLength,
                                       std::string_view extraHeader, std::string_view date,
                                       std::string_view canonicalizedResource) const {
  std::string text(verb);
  // Content-Encoding, Content-Language, then Content-Length, then Content-MD5,
  // Content-Type, Date, If-Modified-Since, If-Match, If-None-Match,
  // If-Unmodified-Since and Range, all empty.
  text += "\n\n\n";
  text += contentLength;
  // The first break ends the Content-Length line, the other eight stand for the eight empty
  // headers after it.
  text += "\n\n\n\n\n\n\n\n\n";
  if (!extraHeader.empty()) {
    text += extraHeader;
    text += '\n';
  }
  text += "x-ms-date:";
  text += date;
  text += "\nx-ms-version:";
  text += kVersion;
  text += "\n/" + m_strAccount + "/";
  text += canonicalizedResource;
  return text;
}

bool CAzureEngine::SignRequest(const std::string& stringToSign, const std::string& date,
                               HttpRequest& request) {
  // A key that does not decode to a byte would sign with an empty key: no
  // request goes without a signature made from the real one.
  std::vector<uint8_t> decoded(m_strSharedKey.size() * 3 / 4 + 5);
  // The decoded bytes serve only this test; the HMAC below takes the key in its Base64 form.
  if (Base64DecodeWithAlphabet(kBase64Standard, m_strSharedKey, decoded.data()) == 0) {
    SetErrorText("azure::SignRequest::shared_key_not_base64");
    return false;
  }
  const auto digest = HmacSha256Base64Key(stringToSign.data(), stringToSign.size(), m_strSharedKey);
  if (!digest) {
    SetErrorText("azure::SignRequest::no_signature");
    return false;
  }
  const auto signature = Base64Encode(digest->data(), digest->size());
  if (!signature) {
    SetErrorText("azure::SignRequest::no_signature");
    return false;
  }
  // This must be the very date that went into stringToSign, or the signature would not match the
  // header.
  request.AddHeader("x-ms-date: " + date);
  request.AddHeader(Concatenated("x-ms-version: ", kVersion));
  request.AddHeader("Authorization: SharedKey " + m_strAccount + ":" + signature.get());
  return true;
}

bool CAzureEngine::ApplyRequestHeaders(int32_t verb, const std::string& target,
                                       HttpRequest& request) {
  const char* text = HttpVerbText(verb);
  if (!text) return false;
  const std::string date = FormatRequestDate(std::chrono::system_clock::now());
  std::string_view resource(target);
  // StringToSign puts its own "/" after the account, so "/box/a" must go in as "box/a". A target
  // of slashes alone becomes empty.
  resource.remove_prefix(std::min(resource.find_first_not_of('/'), resource.size()));
  return SignRequest(StringToSign(text, "", "", date, CanonicalizedResource(resource)), date,
                     request);
}

}  // namespace qv
