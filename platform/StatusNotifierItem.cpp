/*
 * Publishes a tray icon as a D-Bus object and keeps it registered with the tray's watcher. Show
 * exports the object, claims a bus name, subscribes to changes of the watcher's owner and then
 * registers; after that the bus reads the item through the property callbacks and delivers clicks
 * to the handlers. The setters store a value and emit a signal that carries no data, so the tray
 * has to read the property again. The slots stand for callbacks that hold a raw pointer to the
 * item, which is why Hide drops them before the item goes.
 */
#include "platform/StatusNotifierItem.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include "platform/Format.h"

namespace qv {
namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// Writes an array of (width, height, bytes) with one entry, or with none when there is no picture.
// The array is opened and closed even when empty, because the reply must match the property's
// signature. The first negative sd-bus result ends the work and is passed on.
int AppendPixmaps(sd_bus_message* reply, const ArgbImage* icon) {
  int result = sd_bus_message_open_container(reply, 'a', "(iiay)");
  if (result < 0 || !icon || icon->pixels.empty())
    return result < 0 ? result : sd_bus_message_close_container(reply);
  if ((result = sd_bus_message_open_container(reply, 'r', "iiay")) < 0 ||
      (result = sd_bus_message_append(reply, "ii", icon->width, icon->height)) < 0 ||
      (result = sd_bus_message_append_array(reply, 'y', icon->pixels.data(), icon->pixels.size())) <
          0 ||
      (result = sd_bus_message_close_container(reply)) < 0)
    return result;
  return sd_bus_message_close_container(reply);
}

}  // namespace

// The item's side of the protocol, as sd-bus calls it.
struct StatusNotifierItem::Calls {
  // The pointer is the `this` handed over at registration, so no slot may outlive the item.
  static StatusNotifierItem& Of(void* userdata) {
    return *static_cast<StatusNotifierItem*>(userdata);
  }

  // Serves the string properties by name. Those without a branch here, such as "IconName" and
  // "OverlayIconName", keep the initial value; the picture travels as pixels through Pixmap
  // instead.
  static int Text(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                  const char* property, sd_bus_message* reply, void* userdata,
                  sd_bus_error* /*error*/) {
    const StatusNotifierItem& item = Of(userdata);
    const std::string_view name = property;
    const char* value = "";
    if (name == "Category")
      value = "ApplicationStatus";
    else if (name == "Id")
      value = item.id_.c_str();
    else if (name == "Title")
      value = item.title_.c_str();
    else if (name == "Status")
      value = "Active";
    return sd_bus_message_append(reply, "s", value);
  }
  static int WindowId(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                      sd_bus_error*) {
    return sd_bus_message_append(reply, "i", 0);
  }
  static int ItemIsMenu(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                        void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 0);
  }
  static int Menu(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                  void* userdata, sd_bus_error*) {
    const std::string& path = Of(userdata).menuPath_;
    // D-Bus does not allow an empty object path, so an item without a menu answers the root path.
    return sd_bus_message_append(reply, "o", path.empty() ? "/" : path.c_str());
  }
  static int Pixmap(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                    void* userdata, sd_bus_error*) {
    // Three properties share this getter, but only "IconPixmap" has a picture; the overlay and
    // attention ones answer an empty array.
    const bool main = std::string_view(property) == "IconPixmap";
    return AppendPixmaps(reply, main ? Of(userdata).icon_.get() : nullptr);
  }
  static int ToolTip(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                     void* userdata, sd_bus_error*) {
    const StatusNotifierItem& item = Of(userdata);
    // The fields must follow the signature's order: icon name, pictures, title, text. The tooltip
    // has no picture of its own, hence the null image.
    int result = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    if (result < 0 || (result = sd_bus_message_append(reply, "s", "")) < 0 ||
        (result = AppendPixmaps(reply, nullptr)) < 0 ||
        (result = sd_bus_message_append(reply, "ss", item.toolTipTitle_.c_str(),
                                        item.toolTipText_.c_str())) < 0)
      return result;
    return sd_bus_message_close_container(reply);
  }

  // Serves three methods. "SecondaryActivate" matches neither name, so it gets an empty handler
  // and is merely acknowledged, as is a click whose handler was never set.
  static int Click(sd_bus_message* call, void* userdata, sd_bus_error*) {
    int32_t x = 0, y = 0;
    if (const int result = sd_bus_message_read(call, "ii", &x, &y); result < 0) return result;
    const StatusNotifierItem& item = Of(userdata);
    const std::string_view member = sd_bus_message_get_member(call);
    const auto& handler = member == "Activate"      ? item.handlers_.activate
                          : member == "ContextMenu" ? item.handlers_.contextMenu
                                                    : nullptr;
    // A copy: the handler may hide the item.
    if (const auto call_handler = handler) call_handler(x, y);
    // Only the call message is used from here on, since the handler may have changed the item. The
    // tray gets its answer after the handler has returned.
    return sd_bus_reply_method_return(call, "");
  }
  // Scrolling has no effect, but it is answered so that the caller does not receive an error. The
  // arguments are left unread.
  static int Scroll(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(call, "");
  }

  // The signal carries the name, its old owner and its new one. When the watcher quits, the new
  // owner is empty and only the flag is cleared; when one starts, the new owner is something like
  // ":1.52" and the item registers again, because a new watcher knows nothing of earlier items.
  static int WatcherOwnerChanged(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (sd_bus_message_read(signal, "sss", &name, &before, &after) < 0) return 0;
    StatusNotifierItem& item = Of(userdata);
    item.registered_ = false;
    if (after && *after) item.RegisterWithWatcher();
    return 0;
  }
  // Receives the answer to the registration call. An error reply, which also comes when nobody
  // owns the watcher's name, leaves the item unregistered until the watcher's owner changes.
  static int Registered(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    StatusNotifierItem& item = Of(userdata);
    item.registerSlot_ = sd_bus_slot_unref(item.registerSlot_);
    item.registered_ = !sd_bus_message_is_method_error(reply, nullptr);
    return 0;
  }

  // The table is static because sd-bus keeps a pointer to it for as long as the object is
  // exported. Properties marked CONST are promised not to change during that time; IconPixmap and
  // ToolTip lack the mark because SetIcon and SetToolTip change them. A new property that can
  // change needs the same treatment and a signal.
  static const sd_bus_vtable* Table() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Category", "s", Text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Id", "s", Text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Title", "s", Text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Status", "s", Text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("WindowId", "i", WindowId, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconName", "s", Text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconPixmap", "a(iiay)", Pixmap, 0, 0),
        SD_BUS_PROPERTY("OverlayIconName", "s", Text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", Pixmap, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("AttentionIconName", "s", Text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", Pixmap, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("AttentionMovieName", "s", Text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", ToolTip, 0, 0),
        SD_BUS_PROPERTY("ItemIsMenu", "b", ItemIsMenu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Menu", "o", Menu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_METHOD("Activate", "ii", "", Click, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SecondaryActivate", "ii", "", Click, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("ContextMenu", "ii", "", Click, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Scroll", "is", "", Scroll, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("NewTitle", "", 0),
        SD_BUS_SIGNAL("NewIcon", "", 0),
        SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
        SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
        SD_BUS_SIGNAL("NewToolTip", "", 0),
        SD_BUS_SIGNAL("NewStatus", "s", 0),
        SD_BUS_VTABLE_END,
    };
    return table;
  }
};

namespace {

// Gives each showing its own bus name: the second one in process 4242 becomes
// "org.kde.StatusNotifierItem-4242-2".
int g_nextItem = 0;

}  // namespace

StatusNotifierItem::StatusNotifierItem(BusConnection& bus) : bus_(bus) {}

StatusNotifierItem::~StatusNotifierItem() { Hide(); }

bool StatusNotifierItem::Show(const std::string& id, const std::string& title,
                              const std::string& menuPath, Handlers handlers) {
  // An earlier showing is withdrawn while serviceName_ still holds the name to release.
  Hide();
  sd_bus* bus = bus_.Handle();
  if (!bus) return false;
  id_ = id;
  title_ = title;
  menuPath_ = menuPath;
  handlers_ = std::move(handlers);
  serviceName_ =
      Format("org.kde.StatusNotifierItem-%d-%d", static_cast<int>(getpid()), ++g_nextItem);
  // The object is exported before the name is claimed and announced, so a tray that hears of the
  // item can read its properties right away.
  if (sd_bus_add_object_vtable(bus, &objectSlot_, kObjectPath, kItemInterface, Calls::Table(),
                               this) < 0 ||
      sd_bus_request_name(bus, serviceName_.c_str(), 0) < 0) {
    Hide();
    return false;
  }
  // Subscribed before the first registration, so that a watcher starting in between is not missed.
  sd_bus_add_match(bus, &watcherSlot_,
                   "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                   "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                   "arg0='org.kde.StatusNotifierWatcher'",
                   Calls::WatcherOwnerChanged, this);
  // The answer comes later through the bus, so true from Show does not yet mean that IsRegistered
  // is true.
  RegisterWithWatcher();
  return true;
}

// Also runs on an item never shown or only half set up, since releasing a null slot does nothing.
// The pending answer and the subscription go first, and clearing objectSlot_ is what makes IsShown
// false.
void StatusNotifierItem::Hide() {
  registerSlot_ = sd_bus_slot_unref(registerSlot_);
  watcherSlot_ = sd_bus_slot_unref(watcherSlot_);
  if (objectSlot_ && bus_.Handle()) sd_bus_release_name(bus_.Handle(), serviceName_.c_str());
  objectSlot_ = sd_bus_slot_unref(objectSlot_);
  registered_ = false;
}

void StatusNotifierItem::RegisterWithWatcher() {
  // Drops a call still under way, so that the late answer of an earlier watcher cannot set the
  // flag for the new one.
  registerSlot_ = sd_bus_slot_unref(registerSlot_);
  sd_bus_call_method_async(bus_.Handle(), &registerSlot_, kWatcherName, kWatcherPath, kWatcherName,
                           "RegisterStatusNotifierItem", Calls::Registered, this, "s",
                           serviceName_.c_str());
  bus_.Rearm();
}

// A null image is allowed and takes the picture away: the property then answers an empty array.
void StatusNotifierItem::SetIcon(std::shared_ptr<const ArgbImage> icon) {
  icon_ = std::move(icon);
  Emit("NewIcon");
}

void StatusNotifierItem::SetToolTip(const std::string& title, const std::string& text) {
  toolTipTitle_ = title;
  toolTipText_ = text;
  Emit("NewToolTip");
}

void StatusNotifierItem::Emit(const char* signal) {
  // Before Show there is no object to signal from. The stored values are not lost, as the property
  // callbacks read them once the item is shown.
  if (!objectSlot_) return;
  sd_bus_emit_signal(bus_.Handle(), kObjectPath, kItemInterface, signal, "");
  bus_.Rearm();
}

}  // namespace qv
