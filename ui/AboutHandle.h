// The about window ("about.htm") and the version-check window
// ("versioncheck.htm"). Each is kept under its class key in the global object
// map while its window exists and leaves it when the window ends.
//
// The version check's own page says "init"; the program then asks the
// update service itself and shows its reply in a frame that runs none of the
// reply's scripts: no page from outside the skin ever reaches the program.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "ui/WndHandle.h"

class CAboutHandle : public CHtmlFrameHandle {
  QV_DECLARE_CLASS(CAboutHandle, CHtmlFrameHandle)
 public:
  void PostConstruct() override;
  CSPtr GetWindowTitle() override;
  bool GetPagePath(std::string& path) override;

  void MOnCWndDestroyed(DaValueList& in, DaValueList& out);
};

class CVersionCheckHandle : public CHtmlFrameHandle {
  QV_DECLARE_CLASS(CVersionCheckHandle, CHtmlFrameHandle)
 public:
  ~CVersionCheckHandle() override;
  void PostConstruct() override;
  bool GetPagePath(std::string& path) override;

  void MOnCWndDestroyed(DaValueList& in, DaValueList& out);
  void MOnDocumentComplete(DaValueList& in, DaValueList& out);

 private:
  void AskUpdateService();
  // The verdict of a page or of the service's reply decides the window.
  void Decide(const std::optional<std::string>& verdict);
  void ShowErrorPage();

  std::jthread m_Fetch;
  std::string m_strFailure;  // what failed, for the error page
};
