#include "net/JsonServiceEngine.h"

namespace qv {
namespace {

constexpr size_t kErrorBodyLimit = 65536;

}  // namespace

bool CJsonServiceEngine::ConnectSecure(const std::string& host) {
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
    // A sink that stopped has recorded its own reason.
    if (!m_bError || failure.text.find("refused") == std::string::npos)
      SetErrorFromException(failure);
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

}  // namespace qv
