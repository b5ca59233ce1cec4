/*
 * Registers the trigger tests' classes and the runner's method once.
 */
#include "tests/support/JobTriggerFixture.h"

QV_REGISTER_CLASS(CTriggerJob)
QV_REGISTER_CLASS(CRecordingRunner)
QV_REGISTER_METHOD(CRecordingRunner, UpdatePowerManagerEvent)
