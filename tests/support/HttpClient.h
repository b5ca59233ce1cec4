// A plain HTTP client for tests of our loopback servers: it sends exactly the
// method, path (no "../" folded away), headers and body it is given, through
// no proxy, and keeps the answer's status, head and body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

struct HttpCall {
  std::string method = "GET";
  std::string path = "/";
  std::vector<std::string> headers;  // "Name: value"; "Host: …" replaces the usual one
  std::optional<std::string> body;
};

struct HttpResult {
  long status = 0;  // 0 when no answer came
  std::string head;
  std::string body;
};

HttpResult SendHttp(uint16_t port, const HttpCall& call);

// The value of the first header of that name (any case) in an answer's head.
std::optional<std::string> HeaderOf(const HttpResult& result, const std::string& name);

}  // namespace qv::test
