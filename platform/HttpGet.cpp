/*
 * Runs one GET on a connection of its own and hands back either the status with the whole body, or
 * a failure text. The reply arrives piece by piece in a sink that refuses the piece breaking the
 * size or time bound and notes which bound it was. The early returns leave answered false.
 */
#include "platform/HttpGet.h"

#include <chrono>

#include "platform/HttpConnection.h"

namespace qv {

HttpGetAnswer HttpGet(const HttpGetRequest& request) {
  HttpGetAnswer answer;
  HttpConnection connection(request.userAgent);
  HttpFailure failure;
  std::string path;
  if (!connection.OpenAddress(request.url, path, failure)) {
    answer.failure = failure.text;
    return answer;
  }
  const std::chrono::milliseconds limit(request.timeoutMs);
  connection.SetConnectLimit(limit);
  // Rounded up to whole seconds: a limit of 1500 ms becomes 2 s here, while the deadline below
  // keeps to 1500 ms.
  connection.SetIdleLimit(std::chrono::ceil<std::chrono::seconds>(limit));
  // The idle limit ends a silent server; the deadline one that drips.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string body;
  bool overflowed = false, late = false;
  const auto get = connection.OpenRequest("GET", path);
  const bool sent = get->Send(
      [&](std::string_view piece) {
        // Tested before appending, so body never outgrows maxBytes; a reply of exactly that size
        // still passes.
        if (body.size() + piece.size() > request.maxBytes) return !(overflowed = true);
        if (std::chrono::steady_clock::now() > deadline) return !(late = true);
        body.append(piece);
        return true;
      },
      failure);
  // Both flags are tested ahead of sent, so that the caller reads which bound was broken.
  if (overflowed) {
    answer.failure = "the reply is larger than " + std::to_string(request.maxBytes) + " bytes";
    return answer;
  }
  if (late) {
    answer.failure = "the reply took longer than " + std::to_string(request.timeoutMs) + " ms";
    return answer;
  }
  if (!sent) {
    answer.failure = failure.text;
    return answer;
  }
  answer.status = get->Status();
  answer.body = std::move(body);
  answer.answered = true;
  return answer;
}

}  // namespace qv
