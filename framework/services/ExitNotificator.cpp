/*
 * Registers the notifier class, whose event handling comes from CFuncWEvents.
 */
#include "framework/services/ExitNotificator.h"

QV_REGISTER_CLASS(CExitNotificator)
