#include "tests/engine/triggers/JobTestSupport.h"

QV_REGISTER_CLASS(CTriggerRecordingJob)
QV_REGISTER_METHOD(CTriggerRecordingJob, SetUserCommand)
