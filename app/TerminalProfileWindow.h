// CTerminalProfileWindow: the profile window until the page host shows the
// profile page, the global object "C_CTerminalProfileWindow". It shows the
// first profile of the profile windows' registry on the terminal: showing
// it prints the profile's jobs, and from then on their status changes,
// their progress, the trace lines and the profile's user messages, one line
// each, on standard output. The progress comes as trace lines (app/RunReport).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "engine/profile/ProfileKeys.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"

namespace qv {
class IJob;
}

class CTerminalProfileWindow : public CStdFunc {
  QV_DECLARE_CLASS(CTerminalProfileWindow, CStdFunc)
 public:
  void UnregisterObjectID() override;

  // The window is open and shows a profile.
  bool IsProfileExist() const { return m_bShown != 0 && m_wpProfile.Get(); }
  // Opens the window on the registry's profile or brings it forward; closes
  // the splash.
  void ShowProfile();
  // Where the lines go; standard output unless a test says otherwise.
  void SetOutput(std::FILE* output) { m_pOutput = output; }

  // The profile runner's events.
  void MOnAssocStatusAttributeChange(DaValueList& in, DaValueList& out);
  void MOnNewProfileUserMessage(DaValueList& in, DaValueList& out);
  // The trace list's new entry ("PR_Def").
  void MOnNewTraceItem(DaValueList& in, DaValueList& out);

 private:
  void Follow(bool follow);
  void PrintJobs();
  void PrintLine(const std::string& line);
  void NoteStatus(qv::IJob* job);

  CWPtr m_wpProfile;
  int32_t m_bShown = 0;
  std::FILE* m_pOutput = stdout;
  std::map<const CFunc*, int32_t> m_LastStatus;
};
