// Form posts to a web server over HTTP or HTTPS, with the system's proxy
// settings (the usual proxy environment variables). HTTPS checks the server's
// certificate and name; nothing falls back to plain HTTP, and no redirection
// is followed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qv {

struct HttpPostRequest {
  std::string url;  // http:// or https:// only
  std::string userAgent;
  std::vector<std::string> headers;  // "Name: value" lines without line ends
  std::string body;
  long connectTimeoutMs = 0;
  // The reply's body is kept up to this many bytes; a longer one fails the
  // post. 0 drops the body.
  size_t replyLimit = 0;
};

struct HttpPostAnswer {
  bool answered = false;  // the request was sent and a status came back
  long status = 0;
  std::string failure;  // why there is no answer
  std::string reply;    // the body, when the request asked for it
};

HttpPostAnswer HttpPost(const HttpPostRequest& request);

}  // namespace qv
