/*
 * Sends one request over a curl handle of its own and collects the answer's head and body through
 * one shared callback. HeaderOf later searches the head kept in that result, so nothing is shared
 * between two calls.
 */
#include "tests/support/HttpClient.h"

#include <curl/curl.h>

#include "platform/Text.h"

namespace qv::test {
namespace {

// The piece has no closing zero, so its length counts. Returning fewer bytes than were given would
// make libcurl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

}  // namespace

HttpResult SendHttp(uint16_t port, const HttpCall& call) {
  HttpResult result;
  CURL* curl = curl_easy_init();
  if (!curl) return result;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + call.path;
  // A header without a value takes out the one libcurl would add itself, so a large body is sent
  // without waiting for "100 Continue".
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  for (const std::string& header : call.headers) headers = curl_slist_append(headers, header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (call.body) {
    // libcurl keeps this pointer without copying, so the body must live until the transfer is
    // done. The explicit size lets it hold zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body->size()));
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.head);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  // After a failed transfer the status stays 0, even if part of an answer was collected.
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

std::optional<std::string> HeaderOf(const HttpResult& result, const std::string& name) {
  const std::string wanted = AsciiLower(name) + ":";
  size_t start = 0;
  while (start < result.head.size()) {
    size_t end = result.head.find("\r\n", start);
    if (end == std::string::npos) end = result.head.size();
    const std::string line = result.head.substr(start, end - start);
    if (AsciiLower(line).starts_with(wanted)) {
      const size_t value = line.find_first_not_of(' ', wanted.size());
      // A header with nothing but spaces after the colon gives an empty text, unlike a missing
      // one.
      return value == std::string::npos ? std::string() : line.substr(value);
    }
    start = end + 2;
  }
  return std::nullopt;
}

}  // namespace qv::test
