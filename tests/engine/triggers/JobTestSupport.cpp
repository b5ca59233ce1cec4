#include "tests/engine/triggers/JobTestSupport.h"

QV_REGISTER_CLASS(CRecordingJob)
QV_REGISTER_METHOD(CRecordingJob, SetUserCommand)
