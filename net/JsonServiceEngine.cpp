#include "net/JsonServiceEngine.h"

#include <fcntl.h>
#include <unistd.h>

#include "net/LocalFile.h"

namespace qv {

bool CJsonServiceEngine::OpenInternetSession() {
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
    m_Parked[parked] = std::move(m_pConnection);
  }
  if (const auto parked = m_Parked.find(host); m_pSession && parked != m_Parked.end()) {
    m_pConnection = std::move(parked->second);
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

bool CJsonServiceEngine::Exchange(HttpRequest& request, const HttpRequest::BodySink& sink) {
  m_strFailedBody.clear();
  const HttpRequest::BodySink split = [&](std::string_view piece) {
    const long status = request.Status();
    if (status >= 200 && status < 300) return !sink || sink(piece);
    if (m_strFailedBody.size() + piece.size() <= kErrorBodyLimit) m_strFailedBody.append(piece);
    return true;
  };
  HttpFailure failure;
  m_dwStatusCode = 0;
  const bool sent = request.Send(split, failure);
  if (request.Status() != 0 && !CheckFinalReply(request)) return false;
  if (!sent) {
    RecordSendFailure(failure);
    return false;
  }
  return request.Status() != 0;
}

bool CJsonServiceEngine::Exchange(HttpRequest& request, std::string* reply) {
  uint64_t taken = 0;
  return Exchange(request, [&](std::string_view piece) {
    if (!reply) return true;
    if ((taken += piece.size()) > m_nReplyLimit) {
      SetErrorText("the reply is longer than the client reads");
      return false;
    }
    reply->append(piece);
    return true;
  });
}

bool CJsonServiceEngine::ExchangeIntoFile(HttpRequest& request, const std::string& local,
                                          bool& opened) {
  const LocalFile file(open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  opened = static_cast<bool>(file);
  if (!opened) return false;
  const bool done = Exchange(request, DownloadInto(request, file.Get()));
  // Nothing of a failed reply stays in the file.
  if (!done) [[maybe_unused]] const int truncated = ftruncate(file.Get(), 0);
  return done;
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
  if (!reply || got.empty()) return true;
  uint64_t count = 0;
  return InternetFileReadBuffer(reply, count)(got);
}

}  // namespace qv
