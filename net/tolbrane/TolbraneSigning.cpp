/*
 * Signs bucket requests with Signature Version 2 while the key stays with the service. SignRequest
 * composes the string to sign and passes it to ServiceSignature, which takes the time and the
 * item's path back out of it, asks the service in the message that fits the verb, and returns the
 * signature for the Authorization header. The two methods thus share the layout of that string,
 * and a change to one must be matched in the other. An upload's signature also brings the object
 * ID that PutFile later puts in its receipt.
 */
#include <ctime>

#include "net/tolbrane/TolbraneEngine.h"

namespace qv {
namespace {

constexpr std::string_view kDateLabel = "x-amz-date:";
// The length of what RequestTime writes: 3 + 1 + 3 + 1 + 2 + 1 + 8 + 1 + 4 characters.
// ServiceSignature cuts the time out by this number alone.
constexpr size_t kRequestTimeLength = 24;

// The slash is not among the kept characters, so "a b/c" becomes "a%20b%2Fc".
bool KeptInUrl(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_.!~*'()[]").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// Names are UTF-8 throughout, so the bytes are taken as they are either way.
std::string CTolbraneEngine::UrlEncode(std::string_view bytes, bool) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // The bytes are read as unsigned, since a negative char from a UTF-8 name would index outside
  // the hex digits.
  for (const unsigned char c : bytes) {
    if (KeptInUrl(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

std::string CTolbraneEngine::RequestTime() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kSignedDateMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::chrono::system_clock::to_time_t(Now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // The day is padded with a space to two places, which keeps the text at its fixed length. The
  // names come from the tables, so the locale does not change them.
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %04d", kDays[utc.tm_wday],
                kSignedDateMonths[utc.tm_mon], utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                utc.tm_year + 1900);
  return text;
}

bool CTolbraneEngine::SignRequest(int32_t verb, const std::string& path, const S3Headers& own,
                                  HttpRequest& request) {
  const char* verbText = HttpVerbText(verb);
  if (!verbText) return false;
  // The path comes before encoding, with "?" and the query behind it; the
  // signed resource is the path as sent, without the query.
  const size_t mark = path.rfind('?');
  std::string resource = EncodeUrlPath(path.substr(0, mark));
  if (!resource.starts_with('/')) resource.insert(0, "/");
  const std::string requestTime = RequestTime();
  std::string type;
  bool added = true;
  // The type goes into the signed string as well as the header, since S3 checks the signature
  // against the type it receives.
  if (verb == kHttpPut && !path.ends_with("?acl")) {
    GetMimeType(path.substr(0, mark), type);
    if (!request.HasHeader("Content-Type")) added = request.AddHeader("Content-Type: " + type);
  }
  std::string md5;
  uint64_t length = 0;
  for (const auto& [name, value] : own) {
    if (name == "content-md5") md5 = value;
    if (name == "content-length") length = std::strtoull(value.c_str(), nullptr, 10);
  }
  if (verb == kHttpPost && path.ends_with("?delete")) request.AddHeader("Content-MD5: " + md5);
  // The lines are the verb, the MD5, the type, an empty date, the x-amz-date header and the
  // resource with its bucket. The date line stays empty because x-amz-date takes its place.
  const std::string stringToSign = std::string(verbText) + "\n" + md5 + "\n" + type + "\n\n" +
                                   std::string(kDateLabel) + requestTime + "\n/" + Bucket() +
                                   resource;
  const std::optional<std::string> signature = ServiceSignature(stringToSign, length);
  if (!signature) return false;
  if (!request.HasHeader("Authorization"))
    added = request.AddHeader("Authorization: AWS " + AccessKeyId() + ":" + *signature) && added;
  if (!request.HasHeader("x-amz-date"))
    added = request.AddHeader("x-amz-date: " + requestTime) && added;
  return added;
}

std::optional<std::string> CTolbraneEngine::ServiceSignature(const std::string& stringToSign,
                                                             uint64_t uploadSize) {
  const std::string_view kind = std::string_view(stringToSign).substr(0, 3);
  const bool folder = stringToSign.ends_with('/');
  std::string requestTime, itemPath;
  const size_t label = stringToSign.find(kDateLabel);
  if (label != std::string::npos && stringToSign.size() - label > kRequestTimeLength) {
    const size_t timeAt = label + kDateLabel.size();
    requestTime = stringToSign.substr(timeAt, kRequestTimeLength);
    // The search starts behind the label, so only the time and the resource are looked at. From
    // "/bucket/ab12/docs/a%20b" with the user "ab12" it leaves "/docs/a%20b", which is then
    // decoded to "/docs/a b", as the messages carry plain paths.
    const size_t user = stringToSign.find(m_strUserId, timeAt);
    const std::string rest = user == std::string::npos || m_strUserId.empty()
                                 ? stringToSign.substr(timeAt)
                                 : stringToSign.substr(user + m_strUserId.size());
    itemPath = UrlDecode(rest, true);
  }
  TolbraneMessage message;
  // The service gets the verb's message, the path and the time, not the string itself. A resource
  // ending in "/" counts as a folder, and its message leaves the path empty.
  if (kind == "GET" && folder) {
    message = SessionMessage("SignScanFolder", {{"p", ""}, {"t", requestTime}});
  } else if (kind == "GET") {
    message = SessionMessage("SignDownloadFile", {{"p", itemPath}, {"t", requestTime}});
  } else if (kind == "PUT" && !folder) {
    std::string type;
    // The type is worked out again from the decoded path, by the same GetMimeType that SignRequest
    // used for the header.
    GetMimeType(itemPath, type);
    message = SessionMessage(
        "SignUploadFile",
        {{"p", itemPath}, {"t", requestTime}, {"b", std::to_string(uploadSize)}, {"c", type}});
  } else {
    // Other verbs, and a PUT to a folder, end here before anything is sent, and SignRequest then
    // fails.
    SetErrorText("box::SignRequest::unsupported_request");
    return std::nullopt;
  }
  ComPtr<ISyncBuffer> buffer;
  if (Failed(CreateSyncBuffer(buffer))) {
    SetErrorText("box::SignRequest::CreateSyncBuffer");
    return std::nullopt;
  }
  if (!SendServiceMessage(message, buffer.Get())) return std::nullopt;
  const SyncByteArray bytes = SyncBufferToByteArray(buffer.Get());
  CXmlReply reader;
  reader.Load(bytes ? bytes.View() : std::string_view());
  std::string signature;
  reader.GetChildText("d", "h", signature);
  // Each signature replaces the object ID, so the receipt of an upload must follow before another
  // file is signed.
  reader.GetChildText("d", "o", m_strObjectId);
  return signature;
}

}  // namespace qv
