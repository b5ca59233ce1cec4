// CWndHandle: a window as the object framework sees it. Other code creates or
// looks up a handle by class key and invokes its methods; the handle owns its
// frame (a page in the user's browser) and deletes it when the window ends.
// CHtmlFrameHandle is the base of every window that shows one page of the
// current skin: it says which page and title, and hears when the page loads.
#pragma once

#include <memory>
#include <string>

#include "engine/solution/WindowOpener.h"
#include "framework/core/DaValue.h"

class CDAHtmlFrameWnd;

inline constexpr CID M_OnCWndDestroyed("M_OnCWndDestroyed");
inline constexpr CID M_TryToCloseCWnd("M_TryToCloseCWnd");
inline constexpr CID M_OnBeginDocumentComplete("M_OnBeginDocumentComplete");
inline constexpr CID M_OnEndDocumentComplete("M_OnEndDocumentComplete");
inline constexpr CID M_OnDocumentComplete("M_OnDocumentComplete");
inline constexpr CID M_NavigateHtmlView("M_NavigateHtmlView");
inline constexpr CID M_SafeCallJScriptInCurrentDoc("M_SafeCallJScriptInCurrentDoc");
inline constexpr CID PR_HTMLDocument("PR_HTMLDocument");
inline constexpr CID PR_JSFunction("PR_JSFunction");
inline constexpr CID PR_URL("PR_URL");
inline constexpr CID M_ShowContextMenu("M_ShowContextMenu");
inline constexpr CID PR_FlagOwn("PR_FlagOwn");

class CWndHandle : public CWindowObject {
  QV_DECLARE_CLASS(CWndHandle, CWindowObject)
 public:
  CWndHandle();
  ~CWndHandle() override;

  void PostConstruct() override;
  // The last strong reference went: the window goes with the handle.
  void UnregisterObjectID() override;
  virtual void RefreshWindow() {}

  // Takes the frame; refused (General Error) while the handle has one.
  bool SetPWnd(std::unique_ptr<CDAHtmlFrameWnd> frame);
  CDAHtmlFrameWnd* Frame() const { return m_bHasWnd ? m_pWnd.get() : nullptr; }

  void BringCWndToTop() override;

  void MOnCWndDestroyed(DaValueList& in, DaValueList& out);
  void MTryToCloseCWnd(DaValueList& in, DaValueList& out);
  void MOnBeforeDestruct(DaValueList& in, DaValueList& out);
  void MOnLocalizationChanged(DaValueList& in, DaValueList& out);
  void MOnSkinChanged(DaValueList& in, DaValueList& out);

  int32_t m_bHasWnd = 0;

 protected:
  // Ends the window and deletes the frame; the handle stays.
  void ForgetWindow();

  std::unique_ptr<CDAHtmlFrameWnd> m_pWnd;
};

// The window's end for a window that exists once: the handle forgets its
// frame and leaves the global object map under its class key, which ends it.
void LeaveGlobalMap(CWndHandle* handle, const CID& classKey, DaValueList& in, DaValueList& out);

class CHtmlFrameHandle : public CWndHandle {
  QV_DECLARE_CLASS(CHtmlFrameHandle, CWndHandle)
 public:
  void RefreshWindow() override;
  // The caption; the application name unless a window says otherwise.
  virtual CSPtr GetWindowTitle();
  virtual bool GetRequestHeaders(std::string& headers);
  // The page file's full path in the current skin, and whether it is there.
  virtual bool GetPagePath(std::string& path) = 0;

  void CreateCWnd() override;

  void MOnBeginDocumentComplete(DaValueList& in, DaValueList& out);
  void MOnEndDocumentComplete(DaValueList& in, DaValueList& out);
  void MOnDocumentComplete(DaValueList& in, DaValueList& out);
  void MNavigateHtmlView(DaValueList& in, DaValueList& out);
  void MSafeCallJScriptInCurrentDoc(DaValueList& in, DaValueList& out);
  // "PR_Def" = the object, "PR_Sender" = an object or an object's ID.
  void MShowContextMenu(DaValueList& in, DaValueList& out);

  DaValue m_DaDefaultLeft;
  DaValue m_DaDefaultTop;
  DaValue m_DaDefaultWidth;
  DaValue m_DaDefaultHeight;
  DaValue m_DaDefaultStyle;

 protected:
  // The skin file's path for GetPagePath.
  static bool SkinPagePath(std::string_view file, std::string& path);
  // The text of the element of the page loaded as `document` whose id or
  // name is `id`; none when the page has none or another page loaded since.
  std::optional<std::string> ElementText(const DaValue& document, std::string_view id);
};
