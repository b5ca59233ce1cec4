// What the menu commands show their boxes and dialogs over: the current
// profile window's frame. Boxes are captioned with the application's name.
#pragma once

#include <optional>
#include <string>

#include "framework/errors/ErrorBox.h"
#include "ui/Window.h"

namespace qv::menus {

// The frame window of the current profile window; none without one.
WindowHandle ProfileFrameWindow();

// The user's answer; none, and no box, while no profile window has a frame.
std::optional<BoxAnswer> ShowOnProfileWindow(const std::string& text, BoxButtons buttons,
                                             BoxIcon icon = BoxIcon::Warning);

// The application's box: over the profile window when there is one.
BoxAnswer ShowApplicationBox(const std::string& text, BoxButtons buttons,
                             BoxIcon icon = BoxIcon::Warning);

// Yes only from the user: without a profile window nobody can say it.
inline bool ProfileWindowUserSaysYes(const std::string& question) {
  return ShowOnProfileWindow(question, BoxButtons::YesNo) == BoxAnswer::Yes;
}

}  // namespace qv::menus
