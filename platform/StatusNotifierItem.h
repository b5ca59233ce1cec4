// The application's icon in the desktop's tray: an item of the
// StatusNotifierItem protocol on the session bus, with its pictures, tooltip
// and the path of its menu. The item registers with the tray's watcher
// whenever one is there (also when one starts later); without a watcher it
// only keeps its state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/BusConnection.h"
#include "platform/PngImage.h"

struct sd_bus_slot;

namespace qv {

class StatusNotifierItem {
 public:
  // A click on the item (Activate) and a request for its menu (ContextMenu),
  // with the screen position the tray gives.
  struct Handlers {
    std::function<void(int32_t x, int32_t y)> activate;
    std::function<void(int32_t x, int32_t y)> contextMenu;
  };

  explicit StatusNotifierItem(BusConnection& bus);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Puts the item on the bus under a name of its own and registers it with
  // the watcher. False when the bus refuses the object or the name.
  bool Show(const std::string& id, const std::string& title, const std::string& menuPath,
            Handlers handlers);
  void Hide();
  bool IsShown() const { return objectSlot_ != nullptr; }
  // Whether a watcher has taken the item.
  bool IsRegistered() const { return registered_; }
  const std::string& ServiceName() const { return serviceName_; }

  void SetIcon(std::shared_ptr<const ArgbImage> icon);
  void SetToolTip(const std::string& title, const std::string& text);

  static constexpr const char* kObjectPath = "/StatusNotifierItem";

 private:
  struct Calls;
  void RegisterWithWatcher();
  void Emit(const char* signal);

  BusConnection& bus_;
  Handlers handlers_;
  std::string id_;
  std::string title_;
  std::string menuPath_;
  std::string serviceName_;
  std::shared_ptr<const ArgbImage> icon_;
  std::string toolTipTitle_;
  std::string toolTipText_;
  bool registered_ = false;
  sd_bus_slot* objectSlot_ = nullptr;
  sd_bus_slot* watcherSlot_ = nullptr;
  sd_bus_slot* registerSlot_ = nullptr;
};

}  // namespace qv
