/*
 * Shows a modal dialog drawn inside the owner window's page and feeds the user's actions back to
 * it. DoModal enters the dialog in a table by number, draws it and runs a nested loop until
 * EndDialog is called or the page goes. Draw sends the model as JSON; the page's answer reaches
 * DeliverDialogEvent, which finds the dialog by that number, updates its edits and lists and calls
 * OnEvent. EndDialog must be called during that wait, or in OnInitDialog, to give DoModal its
 * result.
 */
#include "ui/PageDialog.h"

#include <cmath>
#include <map>
#include <utility>

#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/Json.h"
#include "ui/PageWindowHost.h"
#include "ui/bridge/ScriptValues.h"

namespace qv {
namespace {

// The dialogs shown now, by number; a window may show one over another.
std::map<uint64_t, PageDialog*>& ShownDialogs() {
  static std::map<uint64_t, PageDialog*> shown;
  return shown;
}

// Counts up for each dialog shown, so a late event of an ended one matches no newer dialog; 0 is
// never given out.
uint64_t g_lastDialog = 0;

const char* KindName(DialogControlKind kind) {
  switch (kind) {
    case DialogControlKind::DefaultButton: return "default";
    case DialogControlKind::IconButton: return "icon";
    case DialogControlKind::List: return "list";
    case DialogControlKind::Edit: return "edit";
    case DialogControlKind::ReadOnlyEdit: return "readonly";
    case DialogControlKind::Button: break;
  }
  return "button";
}

// A whole number of the page's request within int's range, else `fallback`.
int WholeNumber(const JsonValue& body, const char* name, int fallback) {
  const auto found = body.members.find(name);
  if (found == body.members.end() || found->second->type != JsonType::Number) return fallback;
  const double number = found->second->number;
  // Checked before the cast, which is undefined for a double outside int's range; 2.5 and
  // 2147483648 both give the fallback.
  if (number != std::floor(number) || number < -2147483648.0 || number > 2147483647.0) return fallback;
  return static_cast<int>(number);
}

}  // namespace

DialogControl MakeDialogControl(int id, DialogControlKind kind, std::string text) {
  DialogControl made;
  made.id = id;
  made.kind = kind;
  made.text = std::move(text);
  return made;
}

DialogControl* DialogModel::Find(int id) {
  for (DialogControl& control : controls)
    if (control.id == id) return &control;
  return nullptr;
}

const DialogControl* DialogModel::Find(int id) const {
  return const_cast<DialogModel*>(this)->Find(id);
}

bool ReadDialogEvent(const JsonValue& body, uint64_t& dialog, DialogEvent& event) {
  if (body.type != JsonType::Object) return false;
  // A missing or fractional number becomes 0 and is refused below, as numbers start at 1.
  const int number = WholeNumber(body, "dialog", 0);
  const auto action = body.members.find("action");
  if (number <= 0 || action == body.members.end() || action->second->type != JsonType::String)
    return false;
  const std::string& verb = action->second->text;
  if (verb == "click")
    event.action = DialogEvent::Action::Click;
  else if (verb == "dblclick")
    event.action = DialogEvent::Action::DoubleClick;
  else if (verb == "close")
    event.action = DialogEvent::Action::Close;
  else
    return false;
  dialog = static_cast<uint64_t>(number);
  event.control = WholeNumber(body, "control", 0);
  // -1 stands for no selection, also when the page sends none.
  event.selected = WholeNumber(body, "selected", -1);
  event.focus = WholeNumber(body, "focus", 0);
  event.texts.clear();
  if (const auto texts = body.members.find("texts");
      texts != body.members.end() && texts->second->type == JsonType::Object) {
    for (const auto& [id, text] : texts->second->members) {
      if (text->type != JsonType::String) continue;
      try {
        event.texts.emplace_back(std::stoi(id), text->text);
      } catch (const std::exception&) {
        // A name that is no control id names nothing of ours.
      }
    }
  }
  return true;
}

std::string DialogModelJson(const DialogModel& model, uint64_t dialog) {
  std::string json = "{\"dialog\":" + std::to_string(dialog) + ",\"caption\":";
  AppendJsonString(json, model.caption);
  json += ",\"status\":";
  AppendJsonString(json, model.status);
  json += ",\"focus\":" + std::to_string(model.focus) + ",\"controls\":[";
  bool first = true;
  for (const DialogControl& control : model.controls) {
    if (!first) json += ',';
    first = false;
    json += "{\"id\":" + std::to_string(control.id) + ",\"kind\":\"" + KindName(control.kind) +
            "\",\"text\":";
    AppendJsonString(json, control.text);
    if (!control.icon.empty()) {
      json += ",\"icon\":";
      AppendJsonString(json, control.icon);
    }
    json += control.enabled ? ",\"enabled\":true" : ",\"enabled\":false";
    if (control.kind == DialogControlKind::List) {
      json += ",\"selected\":" + std::to_string(control.selected) + ",\"entries\":[";
      for (size_t index = 0; index < control.entries.size(); ++index) {
        if (index > 0) json += ',';
        AppendJsonString(json, control.entries[index]);
      }
      json += ']';
    }
    json += '}';
  }
  return json + "]}";
}

PageDialog::PageDialog() = default;

// The table holds plain pointers, so a dialog must not leave its own behind.
PageDialog::~PageDialog() { ShownDialogs().erase(m_nNumber); }

int PageDialog::DoModal(WindowHandle owner) {
  PageWindowHost* host = InstalledPageWindowHost();
  const std::string window = std::to_string(owner);
  // -1 tells the caller that no dialog was shown: no host, no owner, no loaded page, or this one
  // already open.
  if (!host || owner == kNoWindow || !host->IsLoaded(window) || m_bShown) return -1;
  m_strWindow = window;
  m_nNumber = ++g_lastDialog;
  // Reset before OnInitDialog, so that an EndDialog called there counts: Draw then sends nothing
  // and the wait is skipped.
  m_bEnded = false;
  m_nResult = -1;
  ShownDialogs()[m_nNumber] = this;
  m_bShown = true;
  OnInitDialog();
  Draw();
  // The page's requests and the tasks' ends arrive through the loop; the
  // caller waits here for the end, as behind a system dialog.
  while (!m_bEnded && host->IsLoaded(window)) {
    if (!CMessageLoop::Instance().RunNestedWaitLoop()) break;
  }
  // Taken out before the last call to the page, so events arriving during it find no dialog.
  ShownDialogs().erase(m_nNumber);
  m_bShown = false;
  if (host == InstalledPageWindowHost() && host->IsLoaded(window))
    host->CallScript(window, kShimDialogEnd, {DaValue(static_cast<int64_t>(m_nNumber))}, false);
  // 2 is the result when the wait stopped without EndDialog, as when the page was closed.
  return m_bEnded ? m_nResult : 2;
}

int PageDialog::AskOverDialog(std::string_view text, PageBoxButtons buttons) const {
  PageWindowHost* host = InstalledPageWindowHost();
  if (!host || !m_bShown || m_bEnded) return 0;
  return AskInPage(CallerOfPage(*host, m_strWindow), text, m_Model.caption, buttons);
}

void PageDialog::EndDialog(int result) {
  // Only notes the end; DoModal clears up after the calling handler has returned.
  m_nResult = result;
  m_bEnded = true;
  // The nested wait looks again.
  CMessageLoop::Instance().Queue().PostCall([] {});
}

void PageDialog::Draw() {
  // CallScript may run the loop nested and lead back here. The inner call only leaves a mark, and
  // the outer one sends the model again, so several changes cost one redraw.
  if (m_bDrawing) {
    m_bDrawAgain = true;
    return;
  }
  m_bDrawing = true;
  do {
    m_bDrawAgain = false;
    PageWindowHost* host = InstalledPageWindowHost();
    if (!m_bShown || m_bEnded || !host) break;
    const std::string model = DialogModelJson(m_Model, m_nNumber);
    // The focus moves once, when asked.
    m_Model.focus = 0;
    host->CallScript(m_strWindow, kShimDialog, {DaValue(NewStringObject(model))}, false);
  } while (m_bDrawAgain);
  m_bDrawing = false;
}

void DeliverDialogEvent(const std::string& window, const JsonValue& body) {
  uint64_t number = 0;
  DialogEvent event;
  if (!ReadDialogEvent(body, number, event)) return;
  const auto found = ShownDialogs().find(number);
  // The number alone is not enough: the event must come from the window that shows the dialog.
  if (found == ShownDialogs().end() || found->second->m_strWindow != window) return;
  PageDialog& dialog = *found->second;
  // An ended dialog stays in the table until its wait wakes, and further clicks must not reach it.
  if (dialog.m_bEnded) return;
  // The edits hold what the page shows now.
  for (const auto& [id, text] : event.texts) {
    DialogControl* control = dialog.m_Model.Find(id);
    if (control && control->kind == DialogControlKind::Edit) control->text = text;
  }
  // A list of three entries takes 0 to 2 or -1; a reported 3 leaves its selection as it was.
  for (DialogControl& control : dialog.m_Model.controls)
    if (control.kind == DialogControlKind::List && event.selected < static_cast<int>(control.entries.size()))
      control.selected = event.selected;
  const ScopedReportingContext context;
  // Comes last, so the handler reads the texts and selection the user saw.
  dialog.OnEvent(event);
}

}  // namespace qv
