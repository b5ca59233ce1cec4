// CErrorReportMaster: shows an error to the user. One is made for every
// report: errors of 7000 to 7999 get a plain box; errors from 8000 put a
// report on the clipboard and offer to send it to the maker (at most five
// such boxes per master), and errors from 10000 then end the application.
// The report leaves the machine only after the user's Yes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/StdFunc.h"

inline constexpr CID E_HTTP("E_HTTP");
inline constexpr CID EATTR_HTTP_CODE("EATTR_HTTP_CODE");

class CErrorReportMaster : public CStdFunc {
  QV_DECLARE_CLASS(CErrorReportMaster, CStdFunc)
 public:
  static constexpr uint64_t kMaxReportBoxes = 5;
  static constexpr int64_t kSeverityFatal = 10000;
  static constexpr long kConnectTimeoutMs = 15000;

  // Shows the error in a context of its own, so the caller's context is left
  // untouched; a failure to show it is shown in turn, then a rough box.
  static void ShowRoughMessageBox(CErrorReportMaster* master, const CSPtr& error);
  // The box for the error's severity; below 7000 "Error severity is invalid"
  // is reported instead.
  static void ShowErrorBox3(CErrorReportMaster* master, CFunc* error, int64_t owner);
  // Posts the report to the maker's report page; failures are added to the
  // current error context.
  static void SendMessageBufferToDevelopers(const std::string& report);

 private:
  uint64_t m_nSevereBoxCount = 0;
  int32_t m_bShowing = 0;
};

// The report line that names the system: "OS:unspec, IE:<browser version>".
std::string SystemReportLine();
// The form body of a report: "buf=" and the text in Windows-1252, every byte
// but a digit or an ASCII letter written as "%XX".
std::string ReportRequestBody(std::string_view report);
