/*
 * Registers the recording job and runner, with one method each.
 */
#include "tests/engine/triggers/JobTestSupport.h"

QV_REGISTER_CLASS(CRecordingJob)
QV_REGISTER_METHOD(CRecordingJob, SetUserCommand)
QV_REGISTER_CLASS(CRecordingRunner)
QV_REGISTER_METHOD(CRecordingRunner, UpdatePowerManagerEvent)
