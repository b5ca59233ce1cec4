// CExitApplication: what the job collection invokes once the jobs that an
// end waits for have stopped: "M_ExitApplication" posts the quit message.
// An end a command line asked for ("e") tells by its exit code whether the
// runs succeeded, for the system task or script that started it.
#pragma once

#include <cstdint>

#include "framework/core/StdFunc.h"

namespace qv {
// The exit code of a command-line run that left errors or could not start a
// job it named; -1 stays the failed start's.
inline constexpr int32_t kRunFailedExitCode = 1;
}  // namespace qv

class CExitApplication : public CStdFunc {
  QV_DECLARE_CLASS(CExitApplication, CStdFunc)
 public:
  void MExitApplication(DaValueList& in, DaValueList& out);

  // The end judges the profile's jobs: one showing errors fails it.
  int32_t m_bJudgeRuns = 0;
  // Set when the command line already failed (a job it named was not started).
  int32_t m_bFailed = 0;
};

// An end that exits 0.
CSPtr NewExitApplication();
// The end of a command line's runs; `failed` when the line already failed.
CSPtr NewRunExitApplication(bool failed);
// 1 when a job of the profile shows error messages or messages it retries.
bool AnyJobShowsErrors();

// Drops the error the current context holds; false when there was none.
bool DiscardPendingError();
