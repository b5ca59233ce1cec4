// Auto-reset and manual-reset events that can be waited on together with
// other handles. Every operation may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Waitable.h"

namespace qv {

enum class EventReset { kAuto, kManual };

class Event final : public Waitable {
 public:
  // Starts not signalled. Throws std::system_error when the system refuses.
  explicit Event(EventReset reset);
  ~Event() override;

  bool Set();
  bool Reset();

  int WaitFd() const override { return fd_; }
  bool ClaimSignal() override;

 private:
  const EventReset reset_;
  const int fd_;
  // Carries the setter's writes over to the thread that sees the signal,
  // which may only have polled the descriptor.
  std::atomic<uint64_t> sets_{0};
};

}  // namespace qv
