// The handles one thread waits on: up to 63 registered objects and, when
// given, an input object (the thread's message queue) that comes after them
// as the 64th.
// A wait answers the lowest signalled position first, so a handle that stays
// signalled is answered again and again before input. Not locked: the set
// belongs to the thread that waits on it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "platform/Waitable.h"

namespace qv {

enum class WaitStatus { kSignalled, kInput, kTimeout, kFailed };

struct WaitResult {
  WaitStatus status;
  size_t index = 0;  // position of the signalled handle
};

class WaitSet {
 public:
  static constexpr size_t kMaxHandles = 63;

  explicit WaitSet(Waitable* input = nullptr) : input_(input) {}

  // Appends the handle; false when the set is full or holds it already.
  bool Add(Waitable& handle);
  // Removes the handle and moves the later ones down; false when absent.
  bool Remove(const Waitable& handle);
  std::optional<size_t> IndexOf(const Waitable& handle) const;
  size_t Count() const { return count_; }
  Waitable& At(size_t index) const { return *handles_[index]; }

  WaitResult Wait(WaitTimeout timeout = kWaitForever);

 private:
  Waitable* input_;
  std::array<Waitable*, kMaxHandles> handles_{};
  size_t count_ = 0;
};

}  // namespace qv
