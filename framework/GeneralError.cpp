/*
 * Formats an internal failure's file, line and place into one text and adds it as a general error.
 */
#include "framework/GeneralError.h"

#include "framework/ErrorReporting.h"
#include "platform/Format.h"

void ReportGeneralError(const char* file, int line, const char* place) {
  AddGeneralError(qv::Format("General Error: %s:%d:%s", file, line, place).c_str());
}
