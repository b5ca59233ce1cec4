// Tells when the mount table of this process changes: signalled after a
// mount, an unmount or a remount, until the change is claimed.
#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Waitable.h"

struct libmnt_monitor;

namespace qv {

class MountMonitor final : public Waitable {
 public:
  MountMonitor() = default;
  ~MountMonitor() override;

  HRESULT Open();
  void Close();
  bool IsOpen() const { return monitor_ != nullptr; }

  int WaitFd() const override { return fd_; }
  // Takes every change seen so far; false when there was none.
  bool ClaimSignal() override;

 private:
  libmnt_monitor* monitor_ = nullptr;
  int fd_ = -1;
};

}  // namespace qv
