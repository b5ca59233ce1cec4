// The message queue of one user-interface thread. Any thread may post; the
// owning thread takes messages in the order they were posted. The queue is
// signalled while it holds anything, so the owner can wait on it together
// with other handles.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/Event.h"
#include "platform/Waitable.h"

namespace qv {

inline constexpr uint32_t kNullMessage = 0x0000;
inline constexpr uint32_t kPaintMessage = 0x000F;
inline constexpr uint32_t kQuitMessage = 0x0012;
inline constexpr uint32_t kNonClientMouseMoveMessage = 0x00A0;
// A key press: wParam the virtual-key code, lParam the modifier bits of
// kKeyShift, kKeyCtrl and kKeyAlt that were down with it.
inline constexpr uint32_t kKeyDownMessage = 0x0100;
inline constexpr uint32_t kSysKeyDownMessage = 0x0104;
inline constexpr uint32_t kSystemTimerMessage = 0x0118;
inline constexpr uint32_t kMouseMoveMessage = 0x0200;
inline constexpr uint64_t kKeyShift = 1u << 16;
inline constexpr uint64_t kKeyCtrl = 1u << 17;
inline constexpr uint64_t kKeyAlt = 1u << 18;
inline constexpr uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

struct Message {
  uint32_t id = kNullMessage;
  uint64_t wParam = 0;
  uint64_t lParam = 0;
  std::function<void()> call;  // set for a deferred call, whose id is kNullMessage
  // The window whose action posted the message, 0 for none: the message
  // acts for it when it runs (ScopedMessageOrigin).
  int64_t origin = 0;
};

// The window whose action the calling thread runs now, 0 for none; what the
// thread posts carries it.
int64_t CurrentMessageOrigin();

// Makes `origin` the calling thread's for the scope's life; 0 keeps the
// one it runs under, so that what runs inside an action's wait (a worker's
// answer) acts for that action's window.
class ScopedMessageOrigin {
 public:
  explicit ScopedMessageOrigin(int64_t origin);
  ~ScopedMessageOrigin();
  ScopedMessageOrigin(const ScopedMessageOrigin&) = delete;
  ScopedMessageOrigin& operator=(const ScopedMessageOrigin&) = delete;

 private:
  int64_t m_nPrevious;
};

// The process-wide id of a message name, the same for every caller and
// thread; names compare ignoring ASCII case. 0 for an empty name or when the
// registered range is used up.
uint32_t RegisterMessageName(std::string_view name);

class MessageQueue final : public Waitable {
 public:
  MessageQueue() = default;

  void Post(uint32_t id, uint64_t wParam = 0, uint64_t lParam = 0);
  void PostCall(std::function<void()> call);
  // The quit message (wParam = exit code) comes once every message posted
  // before or after it has been taken; posting it again changes the code.
  void PostQuit(int exitCode);

  std::optional<Message> TryGet();
  // The message TryGet would take next, left in the queue.
  std::optional<Message> Peek();
  bool IsEmpty();
  // The quit message waits: the loop ends once it has been taken.
  bool IsQuitPosted();

  int WaitFd() const override { return ready_.WaitFd(); }
  bool ClaimSignal() override { return ready_.ClaimSignal(); }

 private:
  void Push(Message message);

  std::mutex mutex_;
  std::deque<Message> messages_;
  std::optional<int> quitCode_;
  Event ready_{EventReset::kManual};  // set while messages_ or quitCode_ hold something
};

}  // namespace qv
