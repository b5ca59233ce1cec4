/*
 * Builds menus as item objects, describes them to the page as JSON and runs the item the user
 * picks. ShowContextMenuForObject has the items made for a menu key, sets the command range and
 * calls TrackPopupMenuAtCursor, which shows the menu in the page and passes the chosen number to
 * ExecuteMenuCommand. m_Commands joins these steps: MenuModel refills it, so a number is valid
 * only for the model built last. The item classes at the end supply the About and toolbar entries.
 */
#include "ui/WinMenu.h"

#include <memory>

#include "engine/job/Job.h"
#include "engine/solution/WindowOpener.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/Json.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/IntOptionNode.h"
#include "ui/AboutHandle.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/WndHandle.h"
#include "ui/bridge/ScriptValues.h"
#include "ui/options/OptionMenuItems.h"

QV_REGISTER_CLASS(CMenuItemPopup)
QV_REGISTER_CLASS(CCreateMenuItemByObject)
QV_REGISTER_CLASS(CWinMenu)
QV_REGISTER_CLASS(CMenuItemAbout)
QV_REGISTER_CLASS(CMenuItemShowToolbar)
QV_REGISTER_CLASS(CMenuItemCustomizeToolbar)

namespace {

// The drop-downs of the profile window's menu bar, by position.
constexpr std::pair<const char*, const char*> kMenuBar[] = {
    {"MENU_FILE_POPUP", "menu_File"},         {"MENU_EDIT_POPUP", "menu_Edit"},
    {"MENU_VIEW_POPUP", "menu_View"},         {"MENU_ASSOCIATION_POPUP", "menu_Job"},
    {"MENU_LANGUAGE_POPUP", "menu_Language"}, {"MENU_HELP_POPUP", "menu_Help"},
};

// A static inside the function is constructed on first use, so the customiser can be installed or
// read at any point of start-up.
std::function<void()>& ToolbarCustomiser() {
  static std::function<void()> customise;
  return customise;
}

CIntOptionNode* ToolbarSetting() {
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  return settings.Peek() ? settings->ShowToolBarInProfile.Peek() : nullptr;
}

// A job's own menu, in its least form: the find window and the job's options.
bool AddJobItems(CFunc* object, CMenuItemPopup& items) {
  qv::IJob* job = qv::LiveJob(object);
  CAssociationSettings* settings = job ? job->Settings() : nullptr;
  CTTPtr<CMenuItemSpecificOptions> options(
      CreateObjectByClassKey(CMenuItemSpecificOptions::ClassKey()));
  // AddByClassKey stands last in the condition, so nothing has been added to the menu when the
  // settings or the options item are missing.
  if (!settings || !options.Peek() || !items.AddByClassKey(CMenuItemCreateFindSyncItems::ClassKey()))
    return false;
  options->m_wpOptionNode = CWPtr(settings->Options());
  items.Add(CTTPtr<CMenuItemDescrBase>(options.Peek()));
  return true;
}

}  // namespace

// Returns false, with the menu unchanged, when no object can be made for the class.
bool CMenuItemPopup::AddByClassKey(const CID& itemClass) {
  CTTPtr<CMenuItemDescrBase> item(CreateObjectByClassKey(itemClass));
  if (!item.Peek()) return false;
  Add(item);
  return true;
}

// Chooses the content by key: a null key means the menu of the job given as object, and a key not
// handled here gives false. The items are appended to those already in the popup.
bool CCreateMenuItemByObject::CreateMenuByKey(const CWPtr&, const CID& menuKey, CFunc* object,
                                              CFunc*, CMenuItemPopup& items) {
  if (menuKey.IsNull()) return AddJobItems(object, items);
  if (menuKey == MENU_PROFILE_WINDOW) {
    for (const auto& [key, caption] : kMenuBar) {
      CTTPtr<CMenuItemPopup> dropDown(CreateObjectByClassKey(CMenuItemPopup::ClassKey()));
      if (!dropDown.Peek()) return false;
      // The drop-down is added without entries of its own; the key in m_UserCommandID tells which
      // menu it stands for.
      dropDown.Peek()->m_UserCommandID = CID(key);
      dropDown.Peek()->m_strCaption = GetLocText(CID(caption));
      items.Add(CTTPtr<CMenuItemDescrBase>(dropDown.Peek()));
    }
    return true;
  }
  if (menuKey == MENU_VIEW_POPUP)
    return items.AddByClassKey(CMenuItemShowToolbar::ClassKey()) &&
           items.AddByClassKey(CMenuItemCustomizeToolbar::ClassKey());
  if (menuKey == MENU_HELP_POPUP) return items.AddByClassKey(CMenuItemAbout::ClassKey());
  return false;
}

bool CWinMenu::SetMenuIDRange(int first, int last) {
  // The range can be set only once, and an empty one is refused. The numbers already given out are
  // offsets from m_nFirst, so it must not move later.
  if (m_bRangeSet || first > last) return false;
  m_nFirst = first;
  m_nLast = last;
  m_bRangeSet = true;
  return true;
}

// Writes one JSON object per item, separators and hidden items included, so positions in the array
// match those in m_Items. Drop-downs are written by recursion into the same string.
void CWinMenu::AppendItems(CMenuItemPopup& items, std::string& json) {
  json += '[';
  bool first = true;
  for (CTTPtr<CMenuItemDescrBase>& item : items.m_Items) {
    if (!first) json += ',';
    first = false;
    CMenuItemDescrBase* entry = item.Peek();
    if (!entry) {
      json += R"({"separator":true})";
      continue;
    }
    if (!entry->IsVisible()) {
      json += R"({"hidden":true})";
      continue;
    }
    json += "{\"text\":";
    qv::AppendJsonString(json, entry->Caption());
    if (auto* dropDown = dynamic_cast<CMenuItemPopup*>(entry)) {
      json += ",\"items\":";
      AppendItems(*dropDown, json);
    } else {
      // Numbers run on through nested menus, since all levels share m_Commands: from 10000, the
      // third numbered entry gets 10002 at whatever depth. Drop-downs, separators and hidden items
      // use up no number.
      const int command = m_nFirst + static_cast<int>(m_Commands.size());
      // Entries past the range stay unnumbered: the user cannot choose them.
      if (command <= m_nLast) {
        m_Commands.push_back(item);
        json += ",\"id\":" + std::to_string(command);
      }
      // The state is read while the model is built; the page shows it as it was then.
      json += entry->IsEnabled() ? ",\"enabled\":true" : ",\"enabled\":false";
    }
    json += '}';
  }
  json += ']';
}

std::string CWinMenu::MenuModel(CMenuItemPopup& items) {
  // Numbering starts again at m_nFirst for each model, so the commands of the model before must go
  // first.
  m_Commands.clear();
  std::string json;
  AppendItems(items, json);
  return json;
}

bool CWinMenu::ExecuteMenuCommand(int command) {
  // Reverses the numbering of AppendItems: with a range from 10000, command 10002 is
  // m_Commands[2].
  const int index = command - m_nFirst;
  if (index < 0 || index >= static_cast<int>(m_Commands.size())) return false;
  // The local copy keeps its own reference, so the item outlasts a change to m_Commands while it
  // runs.
  const CTTPtr<CMenuItemDescrBase> item = m_Commands[static_cast<size_t>(index)];
  if (!item.Peek()) return false;
  item.Peek()->ExecuteWhenAllowed();
  return true;
}

bool CWinMenu::TrackPopupMenuAtCursor(CMenuItemPopup& items, CDAHtmlFrameWnd* owner) {
  if (!owner || !owner->Host() || !owner->Host()->IsLoaded(owner->Window())) return false;
  const std::string model = MenuModel(items);
  // Script calls can run the message loop nested, and another menu may then replace this one as
  // the global object; the reference keeps this menu alive until the choice has been handled.
  const CSPtr held(this);
  const int chosen = ShowPopupMenuInPage(
      [&](std::string_view function, const std::vector<DaValue>& arguments) {
        return owner->Host()->CallScript(owner->Window(), function, arguments, false);
      },
      model);
  // Zero stands for no choice, so it is tested before the number is looked up.
  return chosen != 0 && ExecuteMenuCommand(chosen);
}

int ShowPopupMenuInPage(const qv::PageCaller& call, const std::string& model) {
  const qv::ScriptCallOutcome outcome = call(kShimPopupMenu, {DaValue(NewStringObject(model))});
  // A failed call and a non-integer answer are treated like a menu closed without a choice.
  if (outcome.code != qv::S_OK || !outcome.result.IsInteger()) return 0;
  return static_cast<int>(outcome.result.GetInt());
}

bool ShowContextMenuForObject(CFunc* handle, const CID& menuKey, CFunc* object, CFunc* sender) {
  CTTPtr<CMenuItemPopup> items(CreateObjectByClassKey(CMenuItemPopup::ClassKey()));
  CTTPtr<CCreateMenuItemByObject> builder(
      CreateObjectByClassKey(CCreateMenuItemByObject::ClassKey()));
  if (!items.Peek() || !builder.Peek() ||
      !builder.Peek()->CreateMenuByKey(CWPtr(handle), menuKey, object, sender, *items.Peek()))
    return false;
  const CSPtr menu = CreateObjectByClassKey(CWinMenu::ClassKey());
  auto* popup = static_cast<CWinMenu*>(menu.Get());
  if (!popup) return false;
  // Both ends are included, which leaves room for 1000 numbered entries.
  popup->SetMenuIDRange(10000, 10999);
  // The menu shown last receives the chosen command; it replaces the one before.
  SetGlobalObject(C_CWinMenu_Popup, DaValue(menu));
  if (HasPendingError()) return false;
  auto* window = dynamic_cast<CWndHandle*>(handle);
  CDAHtmlFrameWnd* owner = window ? window->Frame() : nullptr;
  popup->TrackPopupMenuAtCursor(*items.Peek(), owner);
  // True means that the menu was built, not that it was shown or that something was chosen; the
  // result of the tracking call is not passed on.
  return true;
}

void ShowContextMenuLater(CFunc* handle, const CID& menuKey, CFunc* object, CFunc* sender) {
  // Weak references let the objects end while the call waits in the queue, instead of being kept
  // alive for a menu.
  const CWPtr window(handle), shown(object), asking(sender);
  // Remembers whether there was a sender at all: a null one is allowed, but one that has ended
  // since cancels the menu.
  const bool withSender = sender != nullptr;
  CMessageLoop::Instance().Queue().PostCall([window, menuKey, shown, asking, withSender] {
    CFunc* owner = LiveCast<CFunc>(window.Get());
    CFunc* target = LiveCast<CFunc>(shown.Get());
    CFunc* from = LiveCast<CFunc>(asking.Get());
    if (!owner || !target || (withSender && !from)) return;
    const ScopedReportingContext context;
    // The owner and target are held from here on, because showing the menu may run other code
    // before it returns.
    const CSPtr held(owner), heldTarget(target);
    ShowContextMenuForObject(owner, menuKey, target, from);
  });
}

void CMenuItemAbout::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
}

std::string CMenuItemAbout::Caption() { return GetLocText(CID("menu_About")); }

void CMenuItemAbout::ExecuteImpl() { CreateAndShowSpecifiedWindow(CAboutHandle::ClassKey()); }

void CMenuItemShowToolbar::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
}

std::string CMenuItemShowToolbar::Caption() { return GetLocText(CID("menu_Show Toolbar")); }

void CMenuItemShowToolbar::ExecuteImpl() {
  // Toggles between hidden and shown: 0 becomes 1, and any other value, 2 included, becomes 0.
  if (CIntOptionNode* show = ToolbarSetting()) show->SetIntValue(show->IntValue() == 0 ? 1 : 0);
}

void InstallToolbarCustomiser(std::function<void()> customise) {
  ToolbarCustomiser() = std::move(customise);
}

void CMenuItemCustomizeToolbar::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
}

std::string CMenuItemCustomizeToolbar::Caption() {
  return GetLocText(CID("menu_Customize Toolbar"));
}

// Customising is offered only while the toolbar is shown, that is, while the setting exists and is
// not 0.
int CMenuItemCustomizeToolbar::IsEnabled() {
  const CIntOptionNode* show = ToolbarSetting();
  return show && show->IntValue() != 0 ? 1 : 0;
}

void CMenuItemCustomizeToolbar::ExecuteImpl() {
  // The function is copied before the call, so installing another one meanwhile does not destroy
  // the one running. With none installed, nothing happens.
  if (const std::function<void()> customise = ToolbarCustomiser()) customise();
}
