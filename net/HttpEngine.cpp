/*
 * Carries a client's request to its server and decides whether the reply counts as an answer.
 * Connect opens the connection, OpenRequest makes a request on it, the client's headers and
 * perhaps a body are added, and Exchange sends it; GetFile and UploadFile run these steps in that
 * order. Exchange leaves its outcome in the status code, the kept failed body and the recorded
 * error, so a caller reads them before the next exchange replaces them. The path and text helpers
 * need no connection.
 */
#include "net/HttpEngine.h"

#include <algorithm>
#include <memory>

#include "framework/values/Encoding.h"
#include "platform/HexDigit.h"
#include "platform/Volume.h"
#include "platform/Windows1252.h"

namespace qv {
namespace {

struct StatusRow {
  uint32_t status;
  const char* name;
};

// The names are the WinINet constants. A status without a row, such as 418, is reported by its
// number instead.
constexpr StatusRow kStatusNames[] = {
    {100, "HTTP_STATUS_CONTINUE"},          {101, "HTTP_STATUS_SWITCH_PROTOCOLS"},
    {200, "HTTP_STATUS_OK"},                {201, "HTTP_STATUS_CREATED"},
    {202, "HTTP_STATUS_ACCEPTED"},          {203, "HTTP_STATUS_PARTIAL"},
    {204, "HTTP_STATUS_NO_CONTENT"},        {205, "HTTP_STATUS_RESET_CONTENT"},
    {206, "HTTP_STATUS_PARTIAL_CONTENT"},   {300, "HTTP_STATUS_AMBIGUOUS"},
    {301, "HTTP_STATUS_MOVED"},             {302, "HTTP_STATUS_REDIRECT"},
    {303, "HTTP_STATUS_REDIRECT_METHOD"},   {304, "HTTP_STATUS_NOT_MODIFIED"},
    {305, "HTTP_STATUS_USE_PROXY"},         {307, "HTTP_STATUS_REDIRECT_KEEP_VERB"},
    {400, "HTTP_STATUS_BAD_REQUEST"},       {401, "HTTP_STATUS_DENIED"},
    {402, "HTTP_STATUS_PAYMENT_REQ"},       {403, "HTTP_STATUS_FORBIDDEN"},
    {404, "HTTP_STATUS_NOT_FOUND"},         {405, "HTTP_STATUS_BAD_METHOD"},
    {406, "HTTP_STATUS_NONE_ACCEPTABLE"},   {407, "HTTP_STATUS_PROXY_AUTH_REQ"},
    {408, "HTTP_STATUS_REQUEST_TIMEOUT"},   {409, "HTTP_STATUS_CONFLICT"},
    {410, "HTTP_STATUS_GONE"},              {411, "HTTP_STATUS_LENGTH_REQUIRED"},
    {412, "HTTP_STATUS_PRECOND_FAILED"},    {413, "HTTP_STATUS_REQUEST_TOO_LARGE"},
    {414, "HTTP_STATUS_URI_TOO_LONG"},      {415, "HTTP_STATUS_UNSUPPORTED_MEDIA"},
    {449, "HTTP_STATUS_RETRY_WITH"},        {500, "HTTP_STATUS_SERVER_ERROR"},
    {501, "HTTP_STATUS_NOT_SUPPORTED"},     {502, "HTTP_STATUS_BAD_GATEWAY"},
    {503, "HTTP_STATUS_SERVICE_UNAVAIL"},   {504, "HTTP_STATUS_GATEWAY_TIMEOUT"},
    {505, "HTTP_STATUS_VERSION_NOT_SUP"},
};

}  // namespace

// Code 4 has no verb, so it gives null like any unknown code, and OpenRequest then returns no
// request.
const char* HttpVerbText(int32_t verb) {
  switch (verb) {
    case kHttpPost: return "POST";
    case kHttpGet: return "GET";
    case kHttpHead: return "HEAD";
    case kHttpPut: return "PUT";
    case kHttpDelete: return "DELETE";
    default: return nullptr;
  }
}

namespace {

// The 2xx range alone decides where Exchange sends a body: 204 goes to the sink, 304 and 404 to
// the kept failed body.
bool IsSuccess(long status) { return status >= 200 && status < 300; }

}  // namespace

const char* HttpStatusName(uint32_t status) {
  for (const StatusRow& row : kStatusNames)
    if (row.status == status) return row.name;
  return nullptr;
}

// The "::" reaches the free function, which this member of the same name hides. Without utf8 the
// text becomes Windows-1252 first, so "é" is encoded as one byte, not two.
std::string CHttpEngine::UrlEncode(std::string_view text, bool utf8) {
  if (text.empty()) return {};
  return ::UrlEncode(utf8 ? std::string(text) : Utf8ToWindows1252(text));
}

// Encodes segment by segment so that the separators stay bare: "/a b//c/" gives "/a%20b/c/", and
// "a b" gives "a%20b".
std::string CHttpEngine::EncodeUrlPath(std::string_view path, bool query) {
  std::string_view tail;
  // The cut is at the last "?", so an earlier one still counts as part of a name and is encoded.
  if (const size_t mark = path.rfind('?'); query && mark != std::string_view::npos) {
    tail = path.substr(mark);
    path = path.substr(0, mark);
  }
  std::string encoded;
  size_t start = 0;
  // "<=" lets the loop end for an empty path too: find gives npos, min clips it to the size, and
  // start moves one past the end.
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (end > start) encoded += "/" + UrlEncode(path.substr(start, end - start), true);
    start = end + 1;
  }
  // Each segment was added with a "/" before it; a relative path loses the first one again here.
  if (!path.starts_with('/')) {
    const size_t first = encoded.find_first_not_of('/');
    encoded.erase(0, first == std::string::npos ? encoded.size() : first);
  }
  if (path.ends_with('/')) encoded += '/';
  encoded += tail;
  return encoded;
}

// Undoes UrlEncode under the same utf8 flag: "a%2Fb%zz" gives "a/b%zz". A "+" is not turned into a
// space.
std::string CHttpEngine::UrlDecode(std::string_view text, bool utf8) {
  if (text.empty()) return {};
  const std::string bytes = utf8 ? std::string(text) : Utf8ToWindows1252(text);
  std::string decoded;
  decoded.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Both digits must lie inside the text, so a cut-off "%4" at the end is copied as it stands.
    if (bytes[i] == '%' && i + 2 < bytes.size() && HexDigitValue(bytes[i + 1]) >= 0 &&
        HexDigitValue(bytes[i + 2]) >= 0) {
      decoded += static_cast<char>(HexDigitValue(bytes[i + 1]) * 16 + HexDigitValue(bytes[i + 2]));
      i += 2;
    } else {
      decoded += bytes[i];
    }
  }
  return utf8 ? decoded : Windows1252ToUtf8(decoded);
}

// With trim "//a/b//" becomes "a/b/". An empty path, or one of slashes alone, becomes "/".
void CHttpEngine::FolderPath(std::string& path, bool trim) {
  if (trim) {
    const size_t last = path.find_last_not_of('/');
    path.erase(last == std::string::npos ? 0 : last + 1);
    path.erase(0, path.find_first_not_of('/') == std::string::npos ? path.size()
                                                                     : path.find_first_not_of('/'));
  }
  if (!path.ends_with('/')) path += '/';
}

bool CHttpEngine::CheckServerReply(HttpRequest& request) {
  // A status of 0, when no reply came, passes here as well; Exchange turns it into a failure
  // afterwards with the transport's reason.
  m_dwStatusCode = static_cast<uint32_t>(request.Status());
  if (m_dwStatusCode < 400) return true;
  if (const char* name = HttpStatusName(m_dwStatusCode))
    SetErrorText(name);
  else
    SetErrorText("Http error code: " + std::to_string(m_dwStatusCode));
  return false;
}

bool CHttpEngine::ApplyRequestHeaders(int32_t, const std::string&, HttpRequest&) { return true; }

bool CHttpEngine::DoRequest(int32_t, const std::string&, ISyncBuffer*, ISyncBuffer*) {
  return false;
}

bool CHttpEngine::Connect(const HttpServer& server) {
  if (!m_pSession && !OpenInternetSession()) return false;
  m_pConnection = std::make_unique<HttpConnection>(*m_pSession);
  HttpFailure failure;
  if (m_pConnection->Open(server, failure)) return true;
  // A connection that did not open must not stay: OpenRequestVerb takes any connection it finds as
  // usable.
  m_pConnection.reset();
  SetErrorFromException(failure);
  return false;
}

std::unique_ptr<HttpRequest> CHttpEngine::OpenRequest(int32_t verb, const std::string& path) {
  const char* text = HttpVerbText(verb);
  return text ? OpenRequestVerb(text, path) : nullptr;
}

std::unique_ptr<HttpRequest> CHttpEngine::OpenRequestVerb(const std::string& verb,
                                                          const std::string& path) {
  // Without a connection no reply comes: none of an earlier request stands
  // for this one's.
  if (!m_pConnection) m_dwStatusCode = 0;
  return m_pConnection ? m_pConnection->OpenRequest(verb, path) : nullptr;
}

// Works from m_dwStatusCode, so the reply check has to have set it from this reply before. 302
// records "HTTP_STATUS_REDIRECT".
void CHttpEngine::RecordRedirect(const HttpRequest&) {
  const char* name = HttpStatusName(m_dwStatusCode);
  SetErrorText(name ? name : "Http error code: " + std::to_string(m_dwStatusCode));
}

// The outcome is decided in a fixed order: the client's reply check, then any other status outside
// 2xx, then a transport that failed or gave no status. Only a request that passes all three
// returns true.
bool CHttpEngine::Exchange(HttpRequest& request, const HttpRequest::BodySink& sink,
                           HttpFailure* transport) {
  m_strFailedBody.clear();
  // The status is read for each piece, so an error page never reaches the caller's sink. A piece
  // that would pass the limit is dropped whole, and true is still returned so that the reply goes
  // on arriving.
  const HttpRequest::BodySink split = [&](std::string_view piece) {
    if (IsSuccess(request.Status())) return !sink || sink(piece);
    if (m_strFailedBody.size() + piece.size() <= kErrorBodyLimit) m_strFailedBody.append(piece);
    return true;
  };
  HttpFailure failure;
  // Zeroed before sending, so that the status of an earlier request cannot be taken for this
  // one's.
  m_dwStatusCode = 0;
  const bool sent = request.Send(split, failure);
  if (transport) *transport = failure;
  // The status decides first: a failed reply's text is the server's, not
  // the transport's. No reply is checked too, so that what a client read of
  // an earlier reply never stands for this one.
  if (!CheckServerReply(request)) return false;
  if (request.Status() != 0 && !IsSuccess(request.Status())) {
    // A redirect is no answer: nothing follows it to another place.
    RecordRedirect(request);
    return false;
  }
  if (!sent || request.Status() == 0) {
    RecordSendFailure(failure);
    return false;
  }
  return true;
}

bool CHttpEngine::Exchange(HttpRequest& request, std::string& reply) {
  // Emptied first: a refused reply sends nothing to the sink, and the caller must not find its old
  // text there.
  reply.clear();
  return Exchange(request, CollectReply(reply, m_nReplyLimit));
}

// Sets the body's bound on the request and returns the sink that writes the pieces. The sink holds
// the request by reference and the descriptor by value, so both must stay alive until the exchange
// ends, as they do in ExchangeInto.
HttpRequest::BodySink CHttpEngine::DownloadInto(HttpRequest& request, int fd) {
  // Between two looks at the free space while a body of no length comes.
  static constexpr uint64_t kFreeSpaceStep = uint64_t{16} << 20;
  const std::optional<uint64_t> free = FreeBytesOf(fd);
  // Free space that cannot be read sets no bound of its own. Less than the reserve gives 0,
  // because the unsigned subtraction would otherwise wrap round to a huge room.
  const uint64_t room = !free ? UINT64_MAX
                        : *free > kDownloadFreeReserve ? *free - kDownloadFreeReserve
                                                       : 0;
  request.SetBodyBound({m_ListedDownloadSize, std::min(m_nUnannouncedDownloadLimit, room)});
  const bool lengthKnown = m_ListedDownloadSize.has_value();
  // The lambda is mutable because it counts the bytes and moves its next look: the first comes at
  // 16777216 bytes, the following ones at least that many later.
  return [this, &request, fd, lengthKnown, written = uint64_t{0},
          look = kFreeSpaceStep](std::string_view piece) mutable {
    written += piece.size();
    if (written >= look && !lengthKnown && !request.Header("Content-Length")) {
      look = written + kFreeSpaceStep;
      const std::optional<uint64_t> left = FreeBytesOf(fd);
      // The piece in hand is not written yet, so its size is added to the reserve that must
      // remain.
      if (left && *left < kDownloadFreeReserve + piece.size()) {
        SetErrorText("The download stopped: its file system keeps less than " +
                     std::to_string(kDownloadFreeReserve) + " bytes free");
        return false;
      }
    }
    if (WriteAll(fd, piece)) return true;
    SetErrorText("the downloaded file cannot be written");
    return false;
  };
}

bool CHttpEngine::ExchangeInto(HttpRequest& request, const LocalFile& file) {
  // The file is emptied before anything is sent, so the new body cannot end up mixed with older,
  // longer content.
  if (!file.Empty()) {
    SetErrorText("the downloaded file cannot be written");
    return false;
  }
  if (Exchange(request, DownloadInto(request, file.Get()))) return true;
  // Nothing of a failed reply stays in the file.
  [[maybe_unused]] const bool emptied = file.Empty();
  return false;
}

bool CHttpEngine::GetFile(const std::string& remote, const std::string& local, InternetProgressFn,
                          void*) {
  // The local file comes first: if it cannot be had, no request is made.
  const LocalFile file = LocalFile::ForDownload(local);
  if (!file) return false;
  const auto request = OpenRequest(kHttpGet, EncodeUrlPath(remote));
  return request && ApplyRequestHeaders(kHttpGet, EncodeUrlPath(remote), *request) &&
         ExchangeInto(*request, file);
}

// Gives the request two callbacks, one that reads the next piece and one that starts over. They
// share the reader and the count through shared pointers, since both outlive this call.
bool CHttpEngine::AttachLocalFile(HttpRequest& request, const std::string& local,
                                  InternetProgressFn progress, void* context) {
  auto file = std::make_shared<LocalReader>(local);
  uint64_t total = 0;
  if (!file->Open() || !file->Size(total)) return false;
  auto sent = std::make_shared<uint64_t>(0);
  request.SetBody(
      total,
      [file, total, sent, progress, context](char* into, size_t capacity) -> size_t {
        const ssize_t got = file->ReadSome(into, capacity);
        // SIZE_MAX marks a read error. Returning 0 would look like the end of the file.
        if (got < 0) return SIZE_MAX;
        *sent += static_cast<uint64_t>(got);
        // The end of the file, a read of 0 bytes, is not told as progress.
        if (got > 0 && progress) progress(&total, sent.get(), context);
        return static_cast<size_t>(got);
      },
      [file, sent] {
        *sent = 0;
        // A body sent again starts at the first byte, and the count was reset above so that the
        // progress does not run past the total.
        return file->Seek(0);
      });
  return true;
}

bool CHttpEngine::UploadFile(int32_t verb, const std::string& local, const std::string& remote,
                             bool encode, InternetProgressFn progress, void* context) {
  // With encode false the path goes out as given, for one that is encoded already or carries a
  // query; EncodeUrlPath would encode its "?" here.
  const std::string path = encode ? EncodeUrlPath(remote) : remote;
  const auto request = OpenRequest(verb, path);
  if (!request || !ApplyRequestHeaders(verb, path, *request) ||
      !AttachLocalFile(*request, local, progress, context))
    return false;
  return Exchange(*request);
}

bool CHttpEngine::PutFile(const std::string& local, const std::string& remote,
                          InternetProgressFn progress, void* context) {
  return UploadFile(kHttpPut, local, remote, true, progress, context);
}

// Splits at line ends, so "ETag: x" with CR and LF is stored as "x" plus the CR. A status line
// without a colon is passed over. A null map asks for nothing and succeeds, while a reply without
// headers fails.
bool CHttpEngine::ReadResponseHeaders(const HttpRequest& request,
                                      std::map<std::string, std::string>* map) {
  if (!map) return true;
  std::string_view rest = request.RawHeaders();
  if (rest.empty()) return false;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t colon = line.find(':');
    // The length check comes before substr, which throws when it starts beyond the end, as it
    // would for "A:".
    if (colon == std::string_view::npos || colon == 0 || colon + 2 > line.size()) continue;
    const std::string_view value = line.substr(colon + 2);
    if (value.empty()) continue;
    (*map)[std::string(line.substr(0, colon))] = value;
  }
  return true;
}

}  // namespace qv
