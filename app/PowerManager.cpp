#include "app/PowerManager.h"

QV_REGISTER_CLASS(CPowerManager)
