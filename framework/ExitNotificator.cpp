/*
 * Registers CExitNotificator as a framework class through the registration macro.
 */
#include "framework/ExitNotificator.h"

QV_REGISTER_CLASS(CExitNotificator)
