/*
 * Serves scripted replies from a thread of its own and builds record bytes for tests. The
 * constructor opens the channel and starts Serve, which notes each request and its caller under
 * the lock, wakes whoever waits in Requests, and then sends the next reply in the queue. The
 * builders append little-endian numbers and NUL-ended UTF-16 texts, and AppendField joins them
 * into a field with its length in front.
 */
#include "tests/service/FakeService.h"

#include <chrono>

namespace qv::test {

FakeService::FakeService(std::vector<Bytes> replies)
    : path_(scratch_ / "service.socket"),
      socket_("QUELVAR_SERVICE_SOCKET", path_),
      replies_(replies.begin(), replies.end()) {
  if (IpcChannel::Create(IpcChannel::Side::kServer, channel_, path_) != 0) {
    channel_.reset();
    return;
  }
  server_ = std::thread([this] { Serve(); });
}

// Cancel ends a Read that is still waiting, so that join can return; the channel is closed only
// when the thread no longer uses it. Without a channel no thread was started.
FakeService::~FakeService() {
  if (!channel_) return;
  channel_->Cancel();
  server_.join();
  channel_->Close();
}

void FakeService::Serve() {
  Bytes buffer(4096);
  for (;;) {
    size_t received = 0;
    PeerCredentials caller;
    const uint32_t read = channel_->Read(buffer.data(), buffer.size(), received,
                                         std::chrono::seconds(30), &caller);
    if (read == kChannelFailed) return;  // cancelled, or nobody came
    Bytes reply;
    {
      std::lock_guard hold(lock_);
      requests_.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(received));
      callers_.push_back(caller);
      if (!replies_.empty()) {
        reply = std::move(replies_.front());
        replies_.pop_front();
      }
    }
    changed_.notify_all();
    // Written outside the lock, so a slow reader does not hold up Requests or Callers.
    if (!reply.empty()) channel_->Write(reply.data(), reply.size());
  }
}

std::vector<Bytes> FakeService::Requests(size_t count) {
  std::unique_lock hold(lock_);
  // A count of 0 is met at once. When the time runs out, the caller gets whatever has come so far.
  changed_.wait_for(hold, std::chrono::seconds(10), [&] { return requests_.size() >= count; });
  return requests_;
}

std::vector<PeerCredentials> FakeService::Callers() {
  std::lock_guard hold(lock_);
  return callers_;
}

void AppendU16(Bytes& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendI64(Bytes& bytes, int64_t value) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}

void AppendText(Bytes& bytes, std::u16string_view text) {
  for (const char16_t unit : text) AppendU16(bytes, unit);
  AppendU16(bytes, 0);
}

void AppendField(Bytes& bytes, std::u16string_view name, const Bytes& value) {
  Bytes field;
  AppendText(field, name);
  field.insert(field.end(), value.begin(), value.end());
  // The length covers the name with its NUL and the value, but not its own two bytes: "-l" with
  // eight value bytes gives 6 + 8 = 14. It has 16 bits, so a field must stay below 65536 bytes.
  AppendU16(bytes, static_cast<uint16_t>(field.size()));
  bytes.insert(bytes.end(), field.begin(), field.end());
}

Bytes TextValue(std::u16string_view text) {
  Bytes value;
  AppendText(value, text);
  return value;
}

Bytes Int64Value(int64_t number) {
  Bytes value;
  AppendI64(value, number);
  return value;
}

Bytes Record(uint16_t code) {
  Bytes bytes;
  AppendU16(bytes, code);
  return bytes;
}

Bytes ResultReply(uint16_t code, int64_t result) {
  Bytes reply = Record(code);
  AppendField(reply, u"-res", Int64Value(result));
  return reply;
}

}  // namespace qv::test
