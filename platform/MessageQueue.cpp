/*
 * One mutex guards the messages, the quit code and the ready event together, so the event is set
 * exactly while something waits. The quit code is kept beside the deque and handed out only when
 * that is empty. Posts carry the posting thread's origin, which scopes set and put back.
 */
#include "platform/MessageQueue.h"

#include <string>
#include <unordered_map>

#include "platform/Text.h"

namespace qv {
namespace {

thread_local int64_t t_origin = 0;

Message QuitMessage(int exitCode) {
  // Sign-extended, so an exit code of -1 survives the cast back to int.
  return Message{kQuitMessage, static_cast<uint64_t>(static_cast<int64_t>(exitCode)), 0, {}, 0};
}

}  // namespace

int64_t CurrentMessageOrigin() { return t_origin; }

ScopedMessageOrigin::ScopedMessageOrigin(int64_t origin) : m_nPrevious(t_origin) {
  if (origin != 0) t_origin = origin;
}

// Scopes on a thread must end in reverse order, or a stale origin returns.
ScopedMessageOrigin::~ScopedMessageOrigin() { t_origin = m_nPrevious; }

uint32_t RegisterMessageName(std::string_view name) {
  static std::mutex mutex;
  static std::unordered_map<std::string, uint32_t> ids;
  if (name.empty()) return 0;
  const std::lock_guard lock(mutex);
  // The size is read before the insertion, so the first name gets 0xC000.
  const auto [entry, added] =
      ids.try_emplace(AsciiLower(name), kFirstRegisteredMessage + ids.size());
  // After 16384 names the new entry is taken out again, so known names keep their ids.
  if (entry->second > kLastRegisteredMessage) {
    ids.erase(entry);
    return 0;
  }
  return entry->second;
}

void MessageQueue::Post(uint32_t id, uint64_t wParam, uint64_t lParam) {
  Push({id, wParam, lParam, {}, t_origin});
}

void MessageQueue::PostCall(std::function<void()> call) {
  Push({kNullMessage, 0, 0, std::move(call), t_origin});
}

void MessageQueue::PostQuit(int exitCode) {
  const std::lock_guard lock(mutex_);
  // A queue that already holds something has its event set.
  if (messages_.empty() && !quitCode_) ready_.Set();
  quitCode_ = exitCode;
}

void MessageQueue::Push(Message message) {
  const std::lock_guard lock(mutex_);
  if (messages_.empty() && !quitCode_) ready_.Set();
  messages_.push_back(std::move(message));
}

std::optional<Message> MessageQueue::TryGet() {
  const std::lock_guard lock(mutex_);
  std::optional<Message> taken;
  if (!messages_.empty()) {
    taken = std::move(messages_.front());
    messages_.pop_front();
  } else if (quitCode_) {
    taken = QuitMessage(*quitCode_);
    quitCode_.reset();
  }
  // Reset under the same lock as the posts, so no wake-up is lost.
  if (messages_.empty() && !quitCode_) ready_.Reset();
  return taken;
}

std::optional<Message> MessageQueue::Peek() {
  const std::lock_guard lock(mutex_);
  if (!messages_.empty()) return messages_.front();
  if (quitCode_) return QuitMessage(*quitCode_);
  return std::nullopt;
}

bool MessageQueue::IsEmpty() {
  const std::lock_guard lock(mutex_);
  return messages_.empty() && !quitCode_;
}

bool MessageQueue::IsQuitPosted() {
  const std::lock_guard lock(mutex_);
  return quitCode_.has_value();
}

}  // namespace qv
