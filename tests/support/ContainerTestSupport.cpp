/*
 * Registers the shared probe class and its two methods by name.
 */
#include "tests/support/ContainerTestSupport.h"

QV_REGISTER_CLASS(CCallbackProbe)
QV_REGISTER_METHOD(CCallbackProbe, Default)
QV_REGISTER_METHOD(CCallbackProbe, Visit)
