/*
 * Keeps a libmount kernel monitor whose descriptor a caller can wait on; Open starts over from a
 * closed state and returns to it when a step fails.
 */
#include "platform/MountMonitor.h"

#include <libmount/libmount.h>

namespace qv {

MountMonitor::~MountMonitor() { Close(); }

HRESULT MountMonitor::Open() {
  Close();
  monitor_ = mnt_new_monitor();
  if (!monitor_) return E_OUTOFMEMORY;
  if (const int result = mnt_monitor_enable_kernel(monitor_, 1); result < 0) {
    Close();
    return HResultFromErrno(-result);
  }
  fd_ = mnt_monitor_get_fd(monitor_);
  if (fd_ < 0) {
    const int error = -fd_;
    Close();
    return HResultFromErrno(error);
  }
  return S_OK;
}

void MountMonitor::Close() {
  if (monitor_) mnt_unref_monitor(monitor_);
  monitor_ = nullptr;
  fd_ = -1;
}

bool MountMonitor::ClaimSignal() {
  if (!monitor_) return false;
  // One wake may stand for several changes, so the queue is emptied here.
  bool changed = false;
  while (mnt_monitor_next_change(monitor_, nullptr, nullptr) == 0) changed = true;
  return changed;
}

}  // namespace qv
