// How long the user of this session has not touched keyboard or mouse: the X
// server's screen-saver idle time where a display is open, else the idle hint
// the login manager keeps for the session. Neither tells keys from the mouse.
#pragma once

#include <cstdint>
#include <memory>

namespace qv {

class IdleTimeSource {
 public:
  virtual ~IdleTimeSource() = default;
  // False when the source cannot answer (any more).
  virtual bool IdleMilliseconds(uint64_t& milliseconds) = 0;
};

// The display $DISPLAY names, when it has the screen-saver extension.
std::unique_ptr<IdleTimeSource> OpenScreenSaverIdleTime();
// This session's idle hint from logind on the system bus.
std::unique_ptr<IdleTimeSource> OpenLoginManagerIdleTime();
// The first of the two that opens; null when neither does.
std::unique_ptr<IdleTimeSource> OpenIdleTimeSource();

}  // namespace qv
