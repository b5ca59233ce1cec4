// The desktop's display through GTK: started once when the environment names
// a display, and its GLib main context served from the message loop's wait
// set through one waitable. Without a display nothing of GTK is loaded.
#pragma once

#include <vector>

#include "platform/Waitable.h"

namespace qv {

// GTK is up; the first call tries to start it when DISPLAY or WAYLAND_DISPLAY
// is set. The user-interface thread only.
bool UseDisplay();

// Signalled when the GLib main context has something to do: one of its
// descriptors is ready or its next timeout is near (at most a tenth of a
// second away, so what GTK does outside the loop is served soon).
class GlibContextWaitable final : public Waitable {
 public:
  // Throws std::system_error when the system refuses the descriptors.
  GlibContextWaitable();
  ~GlibContextWaitable() override;

  int WaitFd() const override { return epoll_; }
  bool ClaimSignal() override;
  // Dispatches what is due, then watches the context's descriptors again.
  void Serve();

 private:
  void Watch();

  int epoll_ = -1;
  int timer_ = -1;
  std::vector<int> watched_;
};

}  // namespace qv
