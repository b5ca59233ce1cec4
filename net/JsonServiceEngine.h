// The base of the clients of JSON web services: a request's passing body
// goes to the caller, a failing one is kept (capped) for the client's reply
// check, which reads the service's error from it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "net/HttpEngine.h"

namespace qv {

class CJsonServiceEngine : public CHttpEngine {
 public:
  bool OpenInternetSession() override;
  bool CloseInternetSession() override;
  // Connects to the host over HTTPS on port 443; false with the error
  // recorded. A session keeps one connection per host, so a transfer that
  // moves between the service's hosts keeps each one's TLS connection.
  bool ConnectSecure(const std::string& host);

 protected:
  // Sends the request; a passing body goes to the sink (or into `reply`),
  // a failing one into m_strFailedBody before the reply check runs.
  bool Exchange(HttpRequest& request, const HttpRequest::BodySink& sink);
  bool Exchange(HttpRequest& request, std::string* reply);
  // The passing body into the local file, made or emptied first; a failed
  // exchange leaves it empty. `opened` tells whether the file could be made.
  bool ExchangeIntoFile(HttpRequest& request, const std::string& local, bool& opened);

  // A request of the storage interface, whose body and reply are buffers,
  // made through the client's text form: `send` gets the verb's name, the
  // body (null without one) and the text to fill (null when no reply is
  // wanted).
  using TextExchange =
      std::function<bool(const char* verb, const std::string* body, std::string* reply)>;
  bool ExchangeBuffers(int32_t verb, ISyncBuffer* body, ISyncBuffer* reply,
                       const TextExchange& send);

  std::string m_strFailedBody;

 private:
  std::map<std::string, std::unique_ptr<HttpConnection>> m_Parked;
};

}  // namespace qv
