#include "framework/errors/GeneralError.h"

#include "framework/errors/ErrorReporting.h"
#include "platform/Format.h"

void AddGeneralErrorAt(const char* file, int line, const char* place) {
  AddGeneralError(qv::Format("General Error: %s:%d:%s", file, line, place).c_str());
}
