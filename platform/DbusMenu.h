// A flat menu on the session bus in the protocol the desktop's trays show
// their items' menus with (com.canonical.dbusmenu): entries with a label,
// enabled and visible, each known by its command identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/BusConnection.h"

struct sd_bus_slot;

namespace qv {

struct MenuEntry {
  int32_t id = 0;  // greater than 0; 0 is the menu itself
  std::string label;
  bool enabled = true;
  bool visible = true;
};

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

  // A new layout, announced to the tray.
  void SetEntries(std::vector<MenuEntry> entries);
  const std::vector<MenuEntry>& Entries() const { return entries_; }

 private:
  struct Calls;

  BusConnection& bus_;
  Handlers handlers_;
  std::vector<MenuEntry> entries_;
  uint32_t revision_ = 1;
  sd_bus_slot* slot_ = nullptr;
};

}  // namespace qv
