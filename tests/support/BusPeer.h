// The other side of the application's bus traffic in a test: a connection of
// its own on its own thread that can play the tray's watcher, the
// notification server and the session manager, records what the application
// asks of them, and runs the test's own calls to the application.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;
struct sd_bus_slot;

namespace qv::test {

class BusPeer {
 public:
  struct Notification {
    std::string appName;
    uint32_t replaces = 0;
    std::string icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    int32_t timeout = 0;
    uint32_t id = 0;  // the number the server gave it
  };
  struct SessionAnswer {
    bool mayEnd = false;
    std::string reason;
  };
  static constexpr const char* kClientPath = "/org/gnome/SessionManager/Client1";

  explicit BusPeer(const std::string& address);
  ~BusPeer();
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

  bool IsConnected() const { return bus_ != nullptr; }

  // Takes the service's name and answers its calls; false when the name is taken.
  bool ServeWatcher();
  bool ServeNotifications();
  bool ServeSessionManager();

  // What the application's tray item and menu show, read from this side.
  struct ToolTip {
    std::string title;
    std::string text;
  };
  struct Pixmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
  };
  // An entry of the layout, with its own entries for a sub-menu.
  struct MenuItem {
    int32_t id = 0;
    std::string label;
    std::string type;  // "separator" for one
    bool enabled = true;
    bool checked = false;
    bool submenu = false;
    std::vector<MenuItem> children;
  };
  std::future<ToolTip> ItemToolTip(const std::string& service);
  std::future<Pixmap> ItemIcon(const std::string& service);
  std::future<std::vector<MenuItem>> MenuLayout(const std::string& service);
  std::future<void> ClickMenuItem(const std::string& service, int32_t id);
  // What a tray asks before it shows the menu.
  std::future<void> MenuAboutToShow(const std::string& service);

  std::vector<std::string> RegisteredItems();
  std::vector<Notification> Notifications();
  std::vector<SessionAnswer> SessionAnswers();

  // Runs the work on the peer's thread, with its connection.
  std::future<void> Run(std::function<void(sd_bus*)> work);

 private:
  struct Calls;
  bool Serve(const char* name, const char* path, const void* table);

  sd_bus* bus_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  bool stop_ = false;
  std::vector<std::packaged_task<void(sd_bus*)>> work_;
  std::vector<sd_bus_slot*> slots_;
  std::vector<std::string> items_;
  std::vector<Notification> notifications_;
  std::vector<SessionAnswer> answers_;
};

}  // namespace qv::test
