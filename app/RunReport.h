// CRunReport: what a user sees of the runs when no window shows them, the
// global object "C_CRunReport". It follows every job of the profile: while a
// job copies and deletes, each tenth of its work becomes a line of the trace
// log (items and bytes done of planned, the rate, the time left). Every new
// trace line (these, the activity lines, the summary, the errors) is also
// printed, whether or not a terminal is attached or the profile window shows
// it in its page: a run from a system task or a script tells what it did and
// why it failed. What went wrong goes to standard error (warnings, errors,
// the rules' notes on them and why a run was refused), the rest to standard
// output. User-interface thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "framework/core/StdFunc.h"

namespace qv {
class IJob;
}
class CSlnDoProfileSync;

class CRunReport : public CStdFunc {
  QV_DECLARE_CLASS(CRunReport, CStdFunc)
 public:
  void UnregisterObjectID() override;

  // Follows the runner's jobs and the trace list; a second call follows anew.
  void Follow(CSlnDoProfileSync& runner);
  // Where trace lines are echoed while no window shows them, the warnings
  // and errors apart; null: nowhere. Standard output and error unless a test
  // says otherwise.
  void SetOutputs(std::FILE* lines, std::FILE* warnings) {
    m_pLines = lines;
    m_pWarnings = warnings;
  }

  // A job's progress ("PR_Sender") and the trace list's new entry ("PR_Def").
  void MOnProgressStateChanged(DaValueList& in, DaValueList& out);
  void MOnNewTraceItem(DaValueList& in, DaValueList& out);

 private:
  void Unfollow();

  CWPtr m_wpRunner;
  std::FILE* m_pLines = nullptr;
  std::FILE* m_pWarnings = nullptr;
  // The last tenth of its work logged per job; a smaller percent is a new run.
  std::map<const CFunc*, int32_t> m_LastTenth;
};

namespace qv {

// "Job "<name>": 40% done, 2 of 5 items, 240,000 of 600,040 bytes,
// 120,000 bytes/s, 3 s left" from the job's run; "time left unknown" before
// there is a rate.
std::string RunProgressLine(IJob& job);
// After the profile is there: the report follows its jobs.
void StartRunReport();

}  // namespace qv
