// A menu on the session bus in the protocol the desktop's trays show their
// items' menus with (com.canonical.dbusmenu): entries with a label, enabled,
// checked and default marks, separators and sub-menus; a command entry is
// known by its command identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BusConnection.h"

struct sd_bus_slot;

namespace qv {

// One entry of a drawn menu, the model every menu of the program is drawn
// from. Separators and sub-menus carry no command identifier.
struct MenuEntry {
  int32_t id = 0;  // the command identifier, greater than 0
  std::string label;
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  bool isDefault = false;
  bool separator = false;
  bool submenu = false;
  std::vector<MenuEntry> children;
};

// The label of a caption in dbusmenu's form: its "&" access key marked with
// "_", "&&" a plain "&", and the caption's own underscores kept as text.
std::string DbusMenuLabel(std::string_view caption);

class DbusMenu {
 public:
  struct Handlers {
    // The tray is about to show the menu: the entries may be set again now.
    std::function<void()> aboutToShow;
    std::function<void(int32_t id)> clicked;
  };

  static constexpr const char* kObjectPath = "/MenuBar";

  explicit DbusMenu(BusConnection& bus);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  bool Export(Handlers handlers);
  void Withdraw();
  bool IsExported() const { return slot_ != nullptr; }

  // A new layout, announced to the tray. Labels are given as dbusmenu shows
  // them (DbusMenuLabel).
  void SetEntries(std::vector<MenuEntry> entries);
  const std::vector<MenuEntry>& Entries() const { return entries_; }
  // The entry the tray knows by the identifier; null for none.
  const MenuEntry* Find(int32_t id) const;

 private:
  struct Calls;

  BusConnection& bus_;
  Handlers handlers_;
  // Separators and sub-menus are known to the tray by identifiers above
  // every command identifier, given when the entries are set.
  std::vector<MenuEntry> entries_;
  uint32_t revision_ = 1;
  sd_bus_slot* slot_ = nullptr;
};

}  // namespace qv
