// The profile page's JSON command interface: one request text in, one reply
// text out. A request is an object whose "m" names one of a fixed table of
// functions; the other members are its arguments. The reply is the data
// asked for, {"res":true|false}, or {"err":"<code>"}.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "settings/documents/Json.h"

namespace qv {

// What a handler answers: it wrote its reply, or it failed internally and
// the reply becomes {"err":"invalid_format"}.
inline constexpr int kRestReplied = 0;
inline constexpr int kRestFailed = -1;

using RestHandler = int (*)(const JsonValue& request, std::string& reply);
struct RestFunction {
  std::string_view name;
  RestHandler handler;
};

extern const std::array<RestFunction, 23> RestFunctionTable;

// The handler of exactly that name; null for none.
RestHandler FindRestFunction(std::string_view name);
// Fills `reply` and answers 0 for every request, well-formed or not.
int ProcessRestRequest(std::string_view request, std::string& reply);

}  // namespace qv
