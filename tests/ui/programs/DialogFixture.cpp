/*
 * Runs a modal page dialog directly over a page session. RunFixtureDialog installs a window host
 * that passes script calls and window queries to the session, then blocks in DoModal. Meanwhile
 * OnInitDialog fills the model with controls and OnEvent turns page actions into a text, which
 * outlives the modal loop and becomes part of the answer.
 */
#include "tests/ui/programs/DialogFixture.h"

#include <charconv>

#include "ui/PageWindowHost.h"

namespace {

using qv::DialogControl;
using qv::DialogControlKind;

// The page host of the fixture's session, as far as a dialog needs it.
class SessionHost final : public qv::PageWindowHost {
 public:
  // The host is registered globally for its lifetime. The destructor resets the registration to
  // null, not to an earlier host, so two of these must not overlap.
  explicit SessionHost(CPageSession& session) : m_Session(session) { qv::InstallPageWindowHost(this); }
  ~SessionHost() override { qv::InstallPageWindowHost(nullptr); }
  std::string AddWindow(qv::PageWindowEvents&) override { return {}; }
  void RemoveWindow(const std::string&) override {}
  // Opening is refused, so the dialog has to be shown over a window the session already has.
  qv::HRESULT OpenWindow(const std::string&, const std::string&,
                         const std::optional<qv::PagePlacement>&) override {
    return qv::E_NOTIMPL;
  }
  bool IsLoaded(const std::string& window) const override { return m_Session.IsLoaded(window); }
  qv::ScriptCallOutcome CallScript(const std::string& window, std::string_view function,
                                   const std::vector<DaValue>& arguments, bool own) override {
    return m_Session.CallScript(window, function, arguments, own);
  }
  std::optional<qv::PagePlacement> ReportedPlacement(const std::string& window) const override {
    return m_Session.ReportedPlacement(window);
  }

 private:
  CPageSession& m_Session;
};

class FixtureDialog final : public qv::PageDialog {
 public:
  std::string heard;

 protected:
  void OnInitDialog() override {
    const auto control = [](int id, DialogControlKind kind, std::string text) {
      DialogControl made;
      made.id = id;
      made.kind = kind;
      made.text = std::move(text);
      return made;
    };
    m_Model.caption = "Fixture dialog";
    m_Model.controls = {control(224, DialogControlKind::IconButton, ""),
                        control(225, DialogControlKind::ReadOnlyEdit, "ftp://host/data"),
                        control(221, DialogControlKind::List, ""),
                        control(222, DialogControlKind::Edit, ""),
                        control(223, DialogControlKind::Button, "Tell"),
                        control(1, DialogControlKind::DefaultButton, "OK"),
                        control(2, DialogControlKind::Button, "Cancel")};
    m_Model.Find(224)->icon = "dialog/300.svg";
    m_Model.Find(224)->enabled = false;
    // The first entry holds markup: a page that inserted it as HTML instead of text would show
    // bold type and gain a click handler.
    m_Model.Find(221)->entries = {"<b onclick=alert(1)>bold</b>", "plain"};
  }
  void OnEvent(const qv::DialogEvent& event) override {
    const char* action = event.action == qv::DialogEvent::Action::Click         ? "click"
                         : event.action == qv::DialogEvent::Action::DoubleClick ? "dblclick"
                                                                               : "close";
    // With entry 0 selected, focus on 222 and "abc" in the edit, a click on 223 gives "click 223
    // selected 0 focus 222 text abc".
    heard = std::string(action) + " " + std::to_string(event.control) + " selected " +
            std::to_string(event.selected) + " focus " + std::to_string(event.focus) + " text " +
            m_Model.Find(222)->text;
    m_Model.status = "heard " + heard;
    // The control is tested before the action, so control 1 ends with 1 whatever the action was.
    // Events that do not end the dialog redraw it, which brings out the new status.
    if (event.control == 1) EndDialog(1);
    else if (event.control == 2 || event.action == qv::DialogEvent::Action::Close) EndDialog(2);
    else Draw();
  }
};

}  // namespace

std::string RunFixtureDialog(CPageSession& session, const std::string& window) {
  // Declared before the dialog, so the host stays installed until the dialog is destroyed.
  SessionHost host(session);
  qv::WindowHandle owner = qv::kNoWindow;
  // A name that does not start with a number leaves owner at kNoWindow; "12" gives 12.
  std::from_chars(window.data(), window.data() + window.size(), owner);
  FixtureDialog dialog;
  const int ended = dialog.DoModal(owner);
  return "ended " + std::to_string(ended) + " after " + dialog.heard;
}
