// The words printed after a result's code where the system's text of that
// code would mislead ("The system cannot find the file specified." for a
// service that is not running) or where the system has none (a refused
// login). Empty where the system's text says what happened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The step of an exchange with the service that failed.
enum class ChannelStep { kBuild, kConnect, kSend, kReply };

// What the service's reply result means for the request of the console
// command `word`.
std::string ReplyResultText(std::string_view word, uint32_t code);

// Why the exchange with the service over `socket` failed at `step`.
std::string ChannelFailureText(ChannelStep step, uint32_t code, const std::string& socket);

// What a refused login's code means, for the console and the service's log.
std::string LogonResultText(uint32_t code);

}  // namespace qv
