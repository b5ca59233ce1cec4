#include "platform/HttpGet.h"

#include "platform/CurlHandles.h"

namespace qv {
namespace {

struct Body {
  std::string text;
  size_t limit = 0;
  bool overflowed = false;
};

size_t KeepBody(char* data, size_t size, size_t count, void* target) {
  auto* body = static_cast<Body*>(target);
  const size_t bytes = size * count;
  if (body->text.size() + bytes > body->limit) {
    body->overflowed = true;
    return 0;  // ends the transfer
  }
  body->text.append(data, bytes);
  return bytes;
}

}  // namespace

HttpGetAnswer HttpGet(const HttpGetRequest& request) {
  HttpGetAnswer answer;
  const CurlEasy easy = NewCurlEasy();
  if (!easy) {
    answer.failure = "the HTTP library cannot start";
    return answer;
  }
  Body body;
  body.limit = request.maxBytes;
  char error[CURL_ERROR_SIZE] = "";
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  const CURLcode result = curl_easy_perform(handle);
  if (body.overflowed || result == CURLE_FILESIZE_EXCEEDED) {
    answer.failure = "the reply is larger than " + std::to_string(request.maxBytes) + " bytes";
    return answer;
  }
  if (result != CURLE_OK) {
    answer.failure = error[0] != '\0' ? error : curl_easy_strerror(result);
    return answer;
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = std::move(body.text);
  answer.answered = true;
  return answer;
}

}  // namespace qv
