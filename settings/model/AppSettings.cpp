/*
 * Creates the application's options, arranges them in pages and fills in their choices and
 * defaults. CreateRootOption makes the nodes from the option records, BuildOptionTree links them
 * by name and stamps the page nodes with internal types, and InitializeOptions adds the installed
 * languages and skins. SetDefaultOptions uses the stamped type to find the page whose records are
 * restored. The toolbar's default entries are no records, so SetDefaultToolbarCollection creates
 * them separately.
 */
#include "settings/model/AppSettings.h"

#include <map>
#include <string>
#include <vector>

#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "platform/Text.h"
#include "settings/model/AppOptionTable.h"
#include "settings/model/SkinAccess.h"

namespace {

// The levels of "SeverityEvents", each holding its own number.
constexpr COptionRecord kSeverityRecords[] = {
    {"1000", C_CIntOptionNode, qv::kNodeTypeGroupChoice, CID("option_severity_level_1"), NullCID,
     "1000", 3},
    {"2000", C_CIntOptionNode, qv::kNodeTypeGroupChoice, CID("option_severity_level_2"), NullCID,
     "2000", 3},
    {"5000", C_CIntOptionNode, qv::kNodeTypeGroupChoice, CID("option_severity_level_3"), NullCID,
     "5000", 3},
    {"7000", C_CIntOptionNode, qv::kNodeTypeGroupChoice, CID("option_severity_level_4"), NullCID,
     "7000", 3},
};

// Each row gives a parent and its children in order. Every named parent already appears as a child
// in an earlier row, and the names must match those of the options.
const qv::COptionPageLink kAppPageTree[] = {
    {nullptr,
     {"Culture", "EnableAutoUpdate", "StartOnUserLogin", "Ludmoor", "DefaultBrowser",
      "Presentation_form", "Event_form", "Notification_form"}},
    {"Presentation_form",
     {"Skin", "ShowToolBarInProfile", "ShowBanner", "ShowBalloonWhenSuccess",
      "ShowBalloonWhenFailed", "ShowFullFileName", "CollapseFileName", "MemorizeWindow",
      "ItemsPerPage", "ToolbarCollection"}},
    {"ShowToolBarInProfile", {"DoNotShowToolBar", "ShowSmallToolBarIcon", "ShowLargeToolBarIcon"}},
    {"Event_form", {"EventLogOutput", "SeverityEvents"}},
    {"EventLogOutput", {"ShowEventsInProfile", "SaveEventsInFile"}},
    {"ShowEventsInProfile", {"VisibleEventsCount"}},
    {"SaveEventsInFile", {"FileSizeEvents"}},
    {"Notification_form", {"NotificationList"}},
    {"NotificationList",
     {"Empty_mode_definition", "BeforeSyncNotification", "ErrorSyncNotification",
      "AfterSyncNotification"}},
    {"Empty_mode_definition", {"Manual_mode_definition", "Automatic_mode_definition"}},
    {"BeforeSyncNotification", {"BeforeSync_man", "BeforeSync_aut"}},
    {"ErrorSyncNotification", {"ErrorSync_man", "ErrorSync_aut"}},
    {"AfterSyncNotification", {"AfterSync_man", "AfterSync_aut"}},
};

// The menu items of the default toolbar; null keys are separators.
constexpr CID kDefaultToolbar[] = {
    CID("C_CMenuItemCurrentAnalyze"), CID("C_CMenuItemCurrentSynchronize"),
    CID("C_CMenuItemCurrentStop"),    NullCID,
    CID("C_CMenuItemAnalyzeAll"),     CID("C_CMenuItemSynchronizeAll"),
    CID("C_CMenuItemStopAll"),        NullCID,
    CID("C_CMenuItemOptions"),
};

// The value doubles as the name of the new node. No text keys are passed, because the caption is
// finished text, such as a language's display name, and is put on the node afterwards. If no node
// comes back, the choice is left out.
void AppendChoice(COptionNode* option, const std::string& value, const std::string& caption) {
  const COptionNodePtr choice = option->CreateChildNode(
      C_COptionNode, value, qv::kNodeTypeListEntry, NullCID, NullCID, value);
  if (choice.Peek()) choice.Peek()->m_spCaption = NewStringObject(caption);
}

// The options page whose defaults a page node restores; 0 for none.
int32_t AppPageOfInternalType(int32_t internalType) {
  // The numbers are those in the page column of the records; the severity levels above, for
  // example, carry the 3 of the events page. A node of another type gives 0, on which
  // SetDefaultOptions does nothing.
  switch (internalType) {
    case qv::kInternalTypeAppRoot:
      return 1;
    case qv::kInternalTypePresentationPage:
      return 2;
    case qv::kInternalTypeEventsPage:
      return 3;
    case qv::kInternalTypeNotificationsPage:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

namespace qv {

// The map does both the sorting and the removal of equal display names. By code units, "Zulu"
// comes before "deutsch", and "Čeština" after both, whatever the user's language.
std::vector<CultureEntry> CultureChoicesInDisplayOrder(std::vector<CultureEntry> cultures) {
  // Display names compare by their UTF-16 code units.
  std::map<std::u16string, CultureEntry> byDisplayName;
  // The key is made from displayName before the assignment moves the entry's strings, as std::move
  // by itself moves nothing.
  for (CultureEntry& culture : cultures)
    byDisplayName[Utf8ToUtf16(culture.displayName)] = std::move(culture);
  std::vector<CultureEntry> ordered;
  for (auto& entry : byDisplayName) ordered.push_back(std::move(entry.second));
  return ordered;
}

}  // namespace qv

std::span<const COptionRecord> CAppSettings::OptionRecords() const {
  return qv::AppOptionRecords();
}

// The lines after ApplyOptionRecords use the option members without a null check, so the members
// must exist by then.
void CAppSettings::CreateRootOption() {
  SetUpRoot(qv::kInternalTypeAppRoot, "Globals", CID("option_global"));
  ApplyOptionRecords();
  AddOptionsFromRecords(SeverityEvents.GetSafeFuncPtr(), kSeverityRecords);
  // The value has to be one of the levels just added, as each level stands for its own number.
  SeverityEvents->SetIntValueFromText("2000");
  // Accepts 10 to 99 and 100: "10" and "100" pass, while "9", "010" and "101" do not.
  ItemsPerPage->SetValidationPattern(R"(^([1-9]\d|100)$)");
  // One to three digits, so 0 to 999; an empty text fails, and leading zeros pass.
  VisibleEventsCount->SetValidationPattern(R"(^(\d|\d\d|\d\d\d)$)");
  // The same with up to four digits, so 0 to 9999.
  FileSizeEvents->SetValidationPattern(R"(^(\d|\d\d|\d\d\d|\d\d\d\d)$)");
}

void CAppSettings::BuildOptionTree() {
  LinkPageTree(kAppPageTree);
  // SetDefaultOptions recognises a page by this type alone; a page without it could not be reset
  // to its defaults.
  Presentation_form->m_nInternalType = qv::kInternalTypePresentationPage;
  Event_form->m_nInternalType = qv::kInternalTypeEventsPage;
  Notification_form->m_nInternalType = qv::kInternalTypeNotificationsPage;
  MemorizeWindow->m_nListMergeMode = COptionNode::kMergeChildren;
  ToolbarCollection->m_nListMergeMode =
      COptionNode::kMergeChildren | COptionNode::kMergeRemovesMissing;
}

void CAppSettings::InitializeOptions() {
  std::vector<qv::CultureEntry> cultures;
  if (qv::InstalledCultures(cultures)) {
    // The list is moved into the sorting function and must not be used after this loop.
    for (const qv::CultureEntry& culture : qv::CultureChoicesInDisplayOrder(std::move(cultures)))
      AppendChoice(Culture.GetSafeFuncPtr(), culture.code, culture.displayName);
  } else {
    // The error is reported, but the method goes on, so missing languages do not cost the user the
    // choice of skins.
    QV_GENERAL_ERROR("CAppSettings::InitializeOptions");
  }
  std::vector<std::string> skins;
  if (qv::InstalledSkinNames(skins)) {
    for (const std::string& skin : skins) AppendChoice(Skin.GetSafeFuncPtr(), skin, skin);
  } else {
    QV_GENERAL_ERROR("CAppSettings::InitializeOptions");
  }
}

// The root stands for page 1 here and does not reset the other pages. An argument that holds no
// option node, or a node that is no page, leaves everything unchanged.
void CAppSettings::SetDefaultOptions(DaValueList& in, DaValueList&) {
  DaValue pageValue;
  if (!RequiredDef(in, pageValue)) return;
  COptionNode* pageNode = qv::OptionNodeOf(pageValue);
  const int32_t page = pageNode ? AppPageOfInternalType(pageNode->m_nInternalType) : 0;
  if (page != 0) ApplyRecordDefaults(pageNode, page, false);
}

void CAppSettings::SetDefaultToolbarCollection() {
  COptionNode* toolbar = ToolbarCollection.GetSafeFuncPtr();
  // Removing the old entries first lets the method be called again without doubling them or
  // keeping a user's additions.
  toolbar->RemoveAllChildNodes();
  // The entries are named by position, "0" to "8", and hold their menu item's key as hexadecimal
  // text. Entries 3 and 7 hold the null key and so act as separators.
  for (size_t i = 0; i < std::size(kDefaultToolbar); ++i)
    toolbar->CreateChildNode(C_COptionNode, std::to_string(i), qv::kNodeTypeHidden, NullCID,
                             NullCID, qv::IDToHexText(kDefaultToolbar[i]));
}
