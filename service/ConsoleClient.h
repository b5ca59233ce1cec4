// The console client: a command word and its options become one request to
// the running service; the reply is printed, and its result is the exit code.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/FieldRecord.h"
#include "service/RequestChannel.h"
#include "service/ResultTexts.h"

namespace qv {

// Codes the client gives itself.
inline constexpr uint32_t kNoOptionGiven = 10;
inline constexpr uint32_t kCheckFailed = 11;

// The console command words, in the banner's order.
std::vector<std::string_view> ConsoleCommandWords();

// The exit code of the command the first word names; nothing when it names none.
std::optional<uint32_t> ConsoleMain(std::span<const std::u16string> words,
                                    std::chrono::milliseconds replyWait = kReplyWait);

// The request built from the options, sent; the reply in `reply` (a page).
// On failure `failedAt` tells the step that failed.
uint32_t SendServiceRequest(uint16_t code, const OptionList& options, std::vector<uint8_t>& reply,
                            std::chrono::milliseconds replyWait = kReplyWait,
                            ChannelStep* failedAt = nullptr);
// The low 32 bits of the reply's "-res"; 10 when the reply holds none under that code.
uint32_t GetReplyResult(const std::vector<uint8_t>& reply, uint16_t code);
// The result's line: after the code, `words`, or the system's text of the
// code when they are empty.
uint32_t PrintRequestResult(uint32_t code, const std::string& words = {});
void PrintEventRecord(const std::vector<uint8_t>& record);

}  // namespace qv
