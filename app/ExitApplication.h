// CExitApplication: what the job collection invokes once the jobs that an
// end waits for have stopped: "M_ExitApplication" posts the quit message.
// An end a command line asked for ("e") tells by its exit code whether the
// runs succeeded, for the system task or script that started it.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"

namespace qv {
class IJob;
}

namespace qv {
// The exit code of a command-line run that left errors or could not start a
// job it named; -1 stays the failed start's.
inline constexpr int32_t kRunFailedExitCode = 1;
}  // namespace qv

class CExitApplication : public CStdFunc {
  QV_DECLARE_CLASS(CExitApplication, CStdFunc)
 public:
  void MExitApplication(DaValueList& in, DaValueList& out);

  // The jobs whose runs the end judges: one that shows errors, retries or
  // could not reach a folder fails it.
  std::vector<CWPtr> m_JudgedJobs;
  // Set when the command line already failed (a job it named was not started).
  int32_t m_bFailed = 0;
};

// An end that exits 0.
CSPtr NewExitApplication();
// The end of the runs a command line asked for; `failed` when the line
// already failed.
CSPtr NewRunExitApplication(bool failed, const std::vector<CSPtr>& jobs);
// The job's run did not succeed: it shows errors or messages it retries, or
// a folder of it is not ready, or the job refused its latest run.
bool RunFailed(qv::IJob& job);

// Drops the error the current context holds; false when there was none.
bool DiscardPendingError();
