/*
 * Sends one POST on a connection of its own and reports the status, with the reply's body if a
 * limit was given. The request body is not copied: a callback hands it out in pieces from the
 * caller's request, which outlives the call. The early returns leave answered false and a failure
 * text.
 */
#include "platform/HttpPost.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/HttpConnection.h"

namespace qv {

HttpPostAnswer HttpPost(const HttpPostRequest& request) {
  HttpPostAnswer answer;
  HttpConnection connection(request.userAgent);
  HttpFailure failure;
  std::string path;
  if (!connection.OpenAddress(request.url, path, failure)) {
    answer.failure = failure.text;
    return answer;
  }
  connection.SetConnectLimit(std::chrono::milliseconds(request.connectTimeoutMs));
  const auto post = connection.OpenRequest("POST", path);
  for (const std::string& header : request.headers) post->AddHeader(header);
  const std::string& body = request.body;
  // Both callbacks share this count of bytes handed out: the first advances it, the second sets it
  // back to 0 so that the body can be read again from its start.
  auto sent = std::make_shared<size_t>(0);
  post->SetBody(
      body.size(),
      [&body, sent](char* into, size_t capacity) {
        // A body of 10 bytes read with a capacity of 4 goes out as 4, 4 and 2, then 0.
        const size_t piece = std::min(capacity, body.size() - *sent);
        std::memcpy(into, body.data() + *sent, piece);
        *sent += piece;
        return piece;
      },
      [sent] {
        *sent = 0;
        return true;
      });
  HttpRequest::BodySink keep;
  if (request.replyLimit > 0) {
    keep = [&answer, &request](std::string_view piece) {
      if (answer.reply.size() + piece.size() > request.replyLimit) return false;
      answer.reply.append(piece);
      return true;
    };
  }
  if (!post->Send(keep, failure)) {
    // Pieces kept before the failure are dropped, so a failed answer carries no partial reply.
    answer.reply.clear();
    answer.failure = failure.text;
    return answer;
  }
  answer.status = post->Status();
  answer.answered = true;
  return answer;
}

}  // namespace qv
