// Opening an application window by its class key: the window object is made
// and shown, or the open one is brought to the front. The page host installs
// how; until it does, nothing opens.
#pragma once

#include "framework/core/CID.h"

using WindowOpener = void (*)(const CID& windowClassKey);

// Installs the opener and answers the one before; null installs none.
WindowOpener SetWindowOpener(WindowOpener opener);
void CreateAndShowSpecifiedWindow(const CID& windowClassKey);
