#include "service/ServiceLog.h"

#include <syslog.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "service/ResultTexts.h"

namespace qv {
namespace {

std::atomic<bool> toSystemLog{false};

int SyslogPriority(LogType type) {
  switch (type) {
    case LogType::kSuccess:
      return LOG_NOTICE;
    case LogType::kError:
      return LOG_ERR;
    case LogType::kInformation:
      break;
  }
  return LOG_INFO;
}

}  // namespace

int RegisterEventLogSource() {
  const char* invocation = std::getenv("INVOCATION_ID");
  if (!invocation || !*invocation) return 1;
  openlog("DrevlanBrindlevane", LOG_PID, LOG_DAEMON);
  toSystemLog = true;
  return 0;
}

void CloseEventLogSource() {
  if (toSystemLog.exchange(false)) closelog();
}

void WriteServiceLog(LogType type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The folders and names a line holds come from the users' event files: a
  // line end in one must not write a line of its own into the shared log.
  const std::string text = PrintableText(FormatV(format, args));
  va_end(args);
  const std::string_view line = CutToUtf16Length(text, kServiceLogLineUnits);
  if (toSystemLog) {
    syslog(SyslogPriority(type), "%.*s", static_cast<int>(line.size()), line.data());
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

uint32_t ReportServiceError(const char* function, int error) {
  return ReportServiceFailure(function, Win32ErrorFromErrno(error));
}

uint32_t ReportServiceFailure(const char* function, uint32_t code) {
  // A refused login has no system text of its own.
  std::string text = LogonResultText(code);
  if (text.empty()) text = SystemErrorText(code);
  if (text.empty())
    WriteServiceLog(LogType::kError, "The function %s has done with error %xh", function, code);
  else
    WriteServiceLog(LogType::kError, "The function %s has done with error (%xh): %s", function,
                    code, text.c_str());
  return code;
}

}  // namespace qv
