/*
 * Pairs menu item class keys with accelerator words and answers lookups in both directions.
 * FindAcceleratorItem takes a key code through the shared table to a class key and hands back a
 * function that makes the item and runs it under the item's own conditions. The shared table is a
 * global object registered under the class key, and PostConstruct loads its rows from a constant
 * list, whose order the searches follow. The names of virtual keys come from separate constant
 * runs that do not touch the table.
 */
#include "ui/menus/MenuItemCharacteristics.h"

#include <algorithm>
#include <span>
#include <utility>

#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "platform/MessageQueue.h"
#include "ui/menus/MenuItemDescrBase.h"

QV_REGISTER_CLASS(CMenuItemCharacteristics)

namespace {

// A word is modifier bits or-ed with a virtual-key code. For letters that code is the upper-case
// ASCII value, so kCtrl | 'O' has 0x4F in its low bits; a lower-case letter here would stand for a
// different key.
constexpr uint32_t kCtrl = static_cast<uint32_t>(qv::kKeyCtrl);
constexpr uint32_t kCtrlAlt = static_cast<uint32_t>(qv::kKeyCtrl | qv::kKeyAlt);

// In table order; the classes without accelerator have their row too.
constexpr std::pair<const char*, uint32_t> kRows[] = {
    {"C_CMenuItemAnalyzeAll", 0},
    {"C_CMenuItemSynchronizeAll", 0},
    {"C_CMenuItemStopAll", 0},
    {"C_CMenuItemOptions", kCtrl | 'O'},
    {"C_CMenuItemCloseToSystemTray", kCtrl | 'M'},
    {"C_CMenuItemExitApplication", 0},
    {"C_CMenuItemCurrentAnalyze", kCtrl | 'A'},
    {"C_CMenuItemCurrentSynchronize", kCtrl | 'S'},
    {"C_CMenuItemCurrentStop", kCtrl | 0x03},  // Ctrl+Break
    {"C_CMenuItemNewAssociation", kCtrl | 'N'},
    {"C_CMenuItemRemoveAssociation", kCtrl | 'D'},
    {"C_CMenuItemRenameAssociation", kCtrl | 'R'},
    {"C_CMenuItemCreateFindSyncItems", kCtrl | 'F'},
    {"C_CMenuItemRefresh", 0x74},    // F5
    {"C_CMenuItemHelpTopics", 0x70},  // F1
    {"C_CMenuItemOnlineFAQ", kCtrlAlt | 'F'},
    {"C_CMenuItemNewVersionCheck", kCtrlAlt | 'V'},
    {"C_CMenuItemGoToHomePage", kCtrlAlt | 'H'},
    {"C_CMenuItemContactSupport", kCtrlAlt | 'C'},
    {"C_CMenuItemAbout", kCtrlAlt | 'A'},
    {"C_CMenuItemVisibleBanner", 0},
    {"C_CMenuItemVisibleEventLog", 0},
    {"C_CMenuItemEraseEventLog", 0},
    {"C_CMenuItemClearEventLog", 0},
    {"C_CMenuItemShowEventLog", 0},
    {"C_CMenuItemExportAppSettings", 0},
    {"C_CMenuItemImportAppSettings", 0},
    {"C_CMenuItemExportProfileSettings", 0},
    {"C_CMenuItemImportProfileSettings", 0},
    {"C_CMenuItemExportAssocSettings", 0},
    {"C_CMenuItemImportAssocSettings", 0},
};

// A run of codes from `first` on, one name (or none) per code.
struct KeyNames {
  // The code of names[0]; names[i] belongs to code first + i. A null entry keeps the later names
  // aligned across a code without a name.
  uint16_t first;
  std::span<const char* const> names;
};

// Counted from 0x03: "Backspace" at index 5 is 0x08, "Tab" is 0x09, "Num 5" at index 9 is 0x0C and
// "Enter" is 0x0D. Dropping a null would shift every name after it.
constexpr const char* kBreakToEnter[] = {"Break", nullptr,   nullptr, nullptr, nullptr, "Backspace",
                                         "Tab",   nullptr,   nullptr, "Num 5", "Enter"};
constexpr const char* kPause[] = {"Pause", "CapsLock"};
constexpr const char* kImeJunja[] = {"IME Junja", "IME Final", "IME Hanja"};
constexpr const char* kEsc[] = {"Esc", "IME Convert", "IME Nonconvert", "IME Accept",
                                "IME Modechange"};
// "PrnScrn" stands for two codes, 0x2A and 0x2C, so a name cannot be turned back into a single
// code.
constexpr const char* kSpaceToHelp[] = {"Space", "PgUp",    "PgDn", "End",  "Home",
                                        "Left",  "Up",      "Right", "Down", "Select",
                                        "PrnScrn", "Exec", "PrnScrn", "Ins", "Del", "Help"};
constexpr const char* kWindows[] = {"LWin", "RWin", "Context", nullptr, "Sleep"};
constexpr const char* kNumbers[] = {"Num 0", "Num 1", "Num 2", "Num 3", "Num 4", "Num 5",
                                    "Num 6", "Num 7", "Num 8", "Num 9", "Gray *", "Gray +",
                                    "Separator", "Gray -", "Num .", "Gray /"};
constexpr const char* kFunctions[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                      "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                      "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
constexpr const char* kLocks[] = {"NumLock", "ScrollLock"};
constexpr const char* kPunctuation[] = {";", "Plus", ",", "Minus", ".", "/", "~"};
constexpr const char* kBrackets[] = {"[", "\\", "]", "'", "Oem8"};
constexpr const char* kBackslash[] = {"Backslash", nullptr, nullptr, "IME Process"};

// The runs do not overlap, so at most one can match a code. Digits and letters (0x30 to 0x5A) lie
// in none of them and get no name here.
constexpr KeyNames kKeyNames[] = {
    {0x03, kBreakToEnter}, {0x13, kPause},   {0x17, kImeJunja},    {0x1B, kEsc},
    {0x20, kSpaceToHelp},  {0x5B, kWindows}, {0x60, kNumbers},     {0x70, kFunctions},
    {0x90, kLocks},        {0xBA, kPunctuation}, {0xDB, kBrackets}, {0xE2, kBackslash},
};

}  // namespace

void CMenuItemCharacteristics::PostConstruct() {
  CStdFunc::PostConstruct();
  // Emptying the table first keeps a repeated call from doubling the rows.
  m_Rows.clear();
  for (const auto& [itemClass, accelerator] : kRows) AddRow(CID(itemClass), accelerator);
}

// Duplicates are not refused. Both searches stop at the first match, so a later row with the same
// class key or the same word stays hidden behind the earlier one.
void CMenuItemCharacteristics::AddRow(const CID& itemClass, uint32_t accelerator) {
  m_Rows.push_back({itemClass, accelerator});
}

const CMenuItemCharacteristics::Row* CMenuItemCharacteristics::FindByClassKey(
    const CID& itemClass) const {
  const auto found = std::find_if(m_Rows.begin(), m_Rows.end(),
                                  [&](const Row& row) { return row.itemClass == itemClass; });
  // The pointer leads into m_Rows, so a later AddRow, which may move the rows, can invalidate it.
  return found == m_Rows.end() ? nullptr : &*found;
}

CID CMenuItemCharacteristics::FindByAccelerator(uint32_t accelerator) const {
  // 0 marks a row without accelerator, and many rows have it; without this test code 0 would find
  // the first of them, C_CMenuItemAnalyzeAll.
  if (accelerator == 0) return NullCID;
  // The whole word is compared, so the modifiers must match exactly: kCtrl | 'A' gives
  // C_CMenuItemCurrentAnalyze, while kCtrlAlt | 'A' gives C_CMenuItemAbout.
  const auto found = std::find_if(m_Rows.begin(), m_Rows.end(),
                                  [&](const Row& row) { return row.accelerator == accelerator; });
  return found == m_Rows.end() ? NullCID : found->itemClass;
}

std::vector<uint32_t> CMenuItemCharacteristics::AcceleratorWords() const {
  std::vector<uint32_t> words;
  for (const Row& row : m_Rows)
    if (row.accelerator != 0) words.push_back(row.accelerator);
  return words;
}

const CMenuItemCharacteristics* CMenuItemCharacteristics::Shared() {
  const DaValue table = GetGlobalObject(ClassKey(), ClassKey());
  // The raw pointer outlives the local value, so a caller may use it only while the global object
  // exists. An object of another type under this key gives null.
  return dynamic_cast<const CMenuItemCharacteristics*>(table.GetPtr());
}

std::function<void()> FindAcceleratorItem(uint32_t code) {
  const CMenuItemCharacteristics* characteristics = CMenuItemCharacteristics::Shared();
  const CID itemClass = characteristics ? characteristics->FindByAccelerator(code) : NullCID;
  if (itemClass.IsNull()) return {};
  // Only the class key is captured. The item is made anew on each call and held by `item` until it
  // has run, so its visible and enabled states are asked at the time of the call, not of the
  // lookup.
  return [itemClass] {
    const CSPtr item = CreateObjectByClassKey(itemClass);
    if (auto* menuItem = dynamic_cast<CMenuItemDescrBase*>(item.Get()))
      menuItem->ExecuteWhenAllowed();
  };
}

const char* GetAcceleratorKeyName(uint16_t code) {
  // The lower bound is tested first, so the difference is never negative; it is an int, hence the
  // cast of the size. For 0x74 the run from 0x70 matches with index 4, which is "F5".
  for (const KeyNames& run : kKeyNames)
    if (code >= run.first && code - run.first < static_cast<int>(run.names.size()))
      return run.names[code - run.first];
  return nullptr;
}
