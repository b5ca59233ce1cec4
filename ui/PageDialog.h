// A modal dialog drawn by the shim in its owner's page. The program keeps
// the dialog's model (its controls by id, their texts, lists and states, a
// status line) and sends it whole after each change; the page posts what the
// user did as a "dialog" request, which reaches the dialog on the loop. The
// page must not wait in a member call meanwhile: it asked for the dialog
// through a call it does not block in, so it can draw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/PageMessageBox.h"
#include "ui/Window.h"

namespace qv {

struct JsonValue;

enum class DialogControlKind { Button, DefaultButton, IconButton, List, Edit, ReadOnlyEdit };

struct DialogControl {
  int id = 0;
  DialogControlKind kind = DialogControlKind::Button;
  std::string text;   // caption, or an edit's text
  std::string icon;   // a skin file shown on an icon button
  bool enabled = true;
  std::vector<std::string> entries;  // a list's lines, drawn as text
  int selected = -1;                 // a list's selected line
};

// A control of that kind, enabled, its caption or an edit's text `text`.
DialogControl MakeDialogControl(int id, DialogControlKind kind, std::string text = {});

struct DialogModel {
  std::string caption;
  std::vector<DialogControl> controls;
  std::string status;
  int focus = 0;  // the control to focus when drawn; 0 leaves the focus
  // Control ids only: place and size are the page's.
  DialogControl* Find(int id);
  const DialogControl* Find(int id) const;
};

// What the user did: a click or double click on a control, or closing the
// dialog, with the page's view of the edits, the list and the focus.
struct DialogEvent {
  enum class Action { Click, DoubleClick, Close };
  Action action = Action::Click;
  int control = 0;
  int selected = -1;
  int focus = 0;
  std::vector<std::pair<int, std::string>> texts;  // per edit: what it holds
};

// Reads the page's request; false for anything else.
bool ReadDialogEvent(const JsonValue& body, uint64_t& dialog, DialogEvent& event);
// The model as the shim's JSON, numbered as the dialog it belongs to.
std::string DialogModelJson(const DialogModel& model, uint64_t dialog);

inline constexpr std::string_view kShimDialog = "__quelvarDialog";
inline constexpr std::string_view kShimDialogEnd = "__quelvarDialogEnd";

class PageDialog {
 public:
  PageDialog();
  PageDialog(const PageDialog&) = delete;
  PageDialog& operator=(const PageDialog&) = delete;
  virtual ~PageDialog();

  // Shows the dialog over the owner's page and runs the loop nested until it
  // ends; the end's code, or -1 when the owner has no page to draw in.
  int DoModal(WindowHandle owner);
  void EndDialog(int result);
  // Sends the model to the page; nothing while the dialog is not shown. A
  // draw asked for while a model is on its way to the page (its call waits
  // in the loop, where a task's end may change the model) follows once that
  // one is drawn: two models in flight at once may be drawn in either order.
  void Draw();
  bool IsShown() const { return m_bShown; }
  // Expires when the dialog is destroyed: work that ends later asks it.
  std::weak_ptr<const int> Life() const { return m_Life; }
  // A box over the shown dialog, in its page: 1 for the first button, 2 for
  // the second, 0 when the page could not ask.
  int AskOverDialog(std::string_view text, PageBoxButtons buttons) const;

  DialogModel m_Model;

 protected:
  // Before the first draw, on the loop.
  virtual void OnInitDialog() {}
  virtual void OnEvent(const DialogEvent& event) = 0;

 private:
  friend void DeliverDialogEvent(const std::string& window, const JsonValue& body);

  uint64_t m_nNumber = 0;
  std::string m_strWindow;
  bool m_bShown = false;
  bool m_bEnded = false;
  bool m_bDrawing = false;
  bool m_bDrawAgain = false;
  int m_nResult = -1;
  std::shared_ptr<const int> m_Life = std::make_shared<const int>(0);
};

// Hands a page's "dialog" request to the dialog it names, when that is
// still shown over the page's window.
void DeliverDialogEvent(const std::string& window, const JsonValue& body);

}  // namespace qv
