// Fetching one page over HTTP or HTTPS, bounded in size and time. HTTPS
// checks the server's certificate and name; no redirection is followed.
#pragma once

#include <cstddef>
#include <string>

namespace qv {

struct HttpGetRequest {
  std::string url;  // http:// or https:// only
  std::string userAgent;
  size_t maxBytes = size_t{1} << 20;
  long timeoutMs = 30000;
};

struct HttpGetAnswer {
  bool answered = false;  // a whole reply within the bounds came back
  long status = 0;
  std::string body;
  std::string failure;  // why there is no answer
};

HttpGetAnswer HttpGet(const HttpGetRequest& request);

}  // namespace qv
