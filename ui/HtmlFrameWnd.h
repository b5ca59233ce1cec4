// CDAHtmlFrameWnd and CDAHtmlView: the window of a page handle. The frame is
// the browser window of one page session window; the view is the page in it.
// The frame remembers where the page last said it was, so that closing saves
// that placement and the next opening asks the browser for it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/Func.h"
#include "ui/PageWindowHost.h"
#include "ui/Window.h"
#include "ui/WindowPlacement.h"

class CHtmlFrameHandle;
class CDAHtmlFrameWnd;

class CDAHtmlView {
 public:
  explicit CDAHtmlView(CDAHtmlFrameWnd& frame) : m_Frame(frame) {}
  // The frame forgets a view that ends before it.
  virtual ~CDAHtmlView();

  CHtmlFrameHandle* GetWndHandle() const;
  virtual CDAHtmlFrameWnd& GetParentFrameWnd() const { return m_Frame; }
  // Loads the handle's page again, from the skin folder, past every cache.
  void Refresh();
  // Shows another file of the skin; false for any other address.
  bool Navigate2(const std::string& address);

  int32_t m_bDocumentComplete = 0;
  // Counts the loads, so a document token names one load only.
  int32_t m_nDocument = 0;

 private:
  CDAHtmlFrameWnd& m_Frame;
};

class CDAHtmlFrameWnd : public qv::PageWindowEvents {
 public:
  explicit CDAHtmlFrameWnd(CWPtr handle);
  ~CDAHtmlFrameWnd() override;

  // Makes the window and loads the handle's page; errors go to the context.
  virtual bool CreateFrame();
  // The view the page is shown in; a frame of split panes makes a pane's view.
  virtual std::unique_ptr<CDAHtmlView> CreateView();
  virtual void SaveWindowPosition();
  // Saves the placement and ends the window.
  void Close();
  // Asks the loaded page to come forward, as far as its browser lets it.
  void Raise();
  // Ends the window without saving, telling the handle at once.
  void DestroyWindow();
  void SetWindowText(const std::string& title) { m_strTitle = title; }
  const std::string& WindowText() const { return m_strTitle; }

  qv::PageWindowHost* Host() const { return m_pHost; }
  const std::string& Window() const { return m_strWindow; }
  // The window as BrowseForLocalFolder and its kin name their owner.
  qv::WindowHandle SystemWindow() const;
  CHtmlFrameHandle* Handle() const;
  // Expires when the frame is deleted: a call of the page runs the loop
  // nested, and the window may end meanwhile.
  std::weak_ptr<const int> Life() const { return m_Life; }

  CFunc* WindowObject() const override { return m_WndHandleWPtr.Get(); }
  void OnPageLoaded() override;
  void OnPageGone() override;
  CPageSession::MemberOutcome OnMember(const CPageSession::MemberCall& call) override;

  CDAHtmlView* m_pHtmlView = nullptr;
  // The normal placement and show command last known.
  int32_t m_nLeft = 0, m_nTop = 0, m_nWidth = 0, m_nHeight = 0, m_nShowCmd = 1;
  // The smallest size the window is opened at; 0 for none.
  int32_t m_nMinTrackWidth = 0, m_nMinTrackHeight = 0;
  // Where the next opening of the page asks the browser to put it.
  std::optional<qv::PagePlacement> m_Placement;

 private:
  void RestoreWindowPosition();
  void TakeReportedPlacement();

  // What the page's window.external stands for.
  CWPtr m_WndHandleWPtr;
  qv::PageWindowHost* m_pHost = nullptr;
  std::string m_strWindow;
  std::string m_strTitle;
  std::unique_ptr<CDAHtmlView> m_View;
  std::shared_ptr<const int> m_Life = std::make_shared<const int>(0);
};
