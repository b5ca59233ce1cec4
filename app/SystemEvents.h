// The system's events as the hidden main window takes them: its services that
// watch drives, folders, input and the session, and its handling of the
// messages they send. The main window calls these from its start and its
// window procedure; until it exists, the message loop's handler can.
#pragma once

#include "platform/MessageQueue.h"

namespace qv {

// The drive manager with its drive notifications, the folder notificator, the
// hook manager and the session's events, each made when the global object map
// does not hold it yet.
void InitializeSystemServices();

// Messages 0x8001 (the tray icon's clicks: 513 opens the profile window, 1029
// is a click on a bubble; 516 needs nothing, as the tray shows the menu
// itself), 0x8003 (a mount came or went), 0x8004 (a change in a folder
// watched the shell way) and the tray menu's WM_COMMAND. False for any other
// message.
bool HandleSystemEventMessage(const Message& message);

}  // namespace qv
