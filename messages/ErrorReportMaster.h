// CErrorReportMaster: shows an error to the user. One is made for every
// report: errors of 7000 to 7999 get a plain box, errors from 8000 a box that
// offers to send a report (at most five per master).
#pragma once

#include <cstdint>

#include "framework/core/StdFunc.h"

class CErrorReportMaster : public CStdFunc {
  QV_DECLARE_CLASS(CErrorReportMaster, CStdFunc)
 public:
  static constexpr int kMaxReportBoxes = 5;

  // Shows the error in a context of its own, so the caller's context is left
  // untouched; a failure to show it is shown in turn, then a rough box.
  static void ShowRoughMessageBox(CErrorReportMaster* master, const CSPtr& error);
  // The box for the error's severity; below 7000 "Error severity is invalid"
  // is reported instead.
  static void ShowErrorBox3(CErrorReportMaster* master, CFunc* error, int64_t owner);

 private:
  int32_t m_bShowing = 0;
  int32_t m_nBoxCount = 0;
};
