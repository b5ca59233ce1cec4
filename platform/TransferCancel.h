// The cancel flag of the work running on this thread: long transfers poll it
// between their pieces, so a stop or the exit ends them at their next step.
#pragma once

#include <atomic>

namespace qv {

// Makes the flag this thread's for the scope; the one before comes back after.
class ScopedTransferCancel {
 public:
  explicit ScopedTransferCancel(const std::atomic<int>* flag);
  ~ScopedTransferCancel();
  ScopedTransferCancel(const ScopedTransferCancel&) = delete;
  ScopedTransferCancel& operator=(const ScopedTransferCancel&) = delete;

 private:
  const std::atomic<int>* m_pPrevious;
};

// True once this thread's flag is set.
bool IsTransferCancelled();

}  // namespace qv
