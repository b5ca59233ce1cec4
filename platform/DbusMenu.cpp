/*
 * Serves a menu tree over D-Bus with sd-bus. Export registers a method table whose callbacks
 * receive the DbusMenu as user data and read its entries, revision and handlers. SetEntries
 * replaces the tree, raises the revision and, while the menu is exported, signals the change so
 * that clients can fetch the layout again. Clients send events back by item id, and those that are
 * clicks on an ordinary entry reach the clicked handler. The helpers that build replies pass a
 * negative sd-bus result up at once, which abandons the reply.
 */
#include "platform/DbusMenu.h"

#include <systemd/sd-bus.h>


namespace qv {
namespace {

constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// Appends one "{sv}" pair. The value's type follows the type string: for "s" the pointer is the
// text itself, for anything else it must point to an int, which is sent as a boolean.
int AppendProperty(sd_bus_message* reply, const char* name, const char* type, const void* value) {
  int result = sd_bus_message_open_container(reply, 'e', "sv");
  if (result < 0 || (result = sd_bus_message_append(reply, "s", name)) < 0 ||
      (result = sd_bus_message_open_container(reply, 'v', type)) < 0)
    return result;
  result = *type == 's' ? sd_bus_message_append(reply, "s", static_cast<const char*>(value))
                        : sd_bus_message_append(reply, "b", *static_cast<const int*>(value));
  if (result < 0 || (result = sd_bus_message_close_container(reply)) < 0) return result;
  return sd_bus_message_close_container(reply);
}

// The ids that GiveLayoutIds hands out start at 16777216, so they stay apart from the other
// entries' ids as long as those are lower.
constexpr int32_t kFirstLayoutId = 1 << 24;

int AppendIntProperty(sd_bus_message* reply, const char* name, int32_t value) {
  int result = sd_bus_message_open_container(reply, 'e', "sv");
  if (result < 0 || (result = sd_bus_message_append(reply, "s", name)) < 0 ||
      (result = sd_bus_message_append(reply, "v", "i", value)) < 0)
    return result;
  return sd_bus_message_close_container(reply);
}

// "a{sv}" of an entry, or of the menu itself for null.
int AppendProperties(sd_bus_message* reply, const MenuEntry* entry) {
  int result = sd_bus_message_open_container(reply, 'a', "{sv}");
  if (result < 0) return result;
  // This property tells the client that the item opens a submenu; the root menu, passed as null,
  // needs it too.
  if (!entry || entry->submenu) {
    if ((result = AppendProperty(reply, "children-display", "s", "submenu")) < 0) return result;
  }
  // A separator sends only its type; label, enabled and visible are left out.
  if (entry && entry->separator) {
    result = AppendProperty(reply, "type", "s", "separator");
  } else if (entry) {
    // Copied into ints because AppendProperty reads a boolean through an int pointer, which would
    // read past the end of a bool.
    const int enabled = entry->enabled, visible = entry->visible;
    if ((result = AppendProperty(reply, "label", "s", entry->label.c_str())) < 0 ||
        (result = AppendProperty(reply, "enabled", "b", &enabled)) < 0 ||
        (result = AppendProperty(reply, "visible", "b", &visible)) < 0)
      return result;
    // An unchecked entry sends neither toggle property, so clients treat it as a plain item.
    if (entry->checked && ((result = AppendProperty(reply, "toggle-type", "s", "checkmark")) < 0 ||
                           (result = AppendIntProperty(reply, "toggle-state", 1)) < 0))
      return result;
  }
  return result < 0 ? result : sd_bus_message_close_container(reply);
}

// "(ia{sv}av)": the item and its entries as children, `depth` levels deep
// (-1: all).
int AppendLayout(sd_bus_message* reply, const std::vector<MenuEntry>& children,
                 const MenuEntry* entry, int32_t depth) {
  int result = sd_bus_message_open_container(reply, 'r', "ia{sv}av");
  // The root has no MenuEntry of its own and goes out under id 0, the id GetLayout also takes for
  // it.
  if (result < 0 || (result = sd_bus_message_append(reply, "i", entry ? entry->id : 0)) < 0 ||
      (result = AppendProperties(reply, entry)) < 0 ||
      (result = sd_bus_message_open_container(reply, 'a', "v")) < 0)
    return result;
  // Depth 1 lists the children but passes 0 down, so their own child lists are empty; -1 is passed
  // on unchanged and never runs out. The array is opened and closed even at depth 0, since the
  // signature requires it.
  if (depth != 0)
    for (const MenuEntry& child : children) {
      if ((result = sd_bus_message_open_container(reply, 'v', "(ia{sv}av)")) < 0 ||
          (result = AppendLayout(reply, child.children, &child, depth < 0 ? -1 : depth - 1)) < 0 ||
          (result = sd_bus_message_close_container(reply)) < 0)
        return result;
    }
  if ((result = sd_bus_message_close_container(reply)) < 0) return result;
  return sd_bus_message_close_container(reply);
}

// Searches depth first, and the first entry with the id wins. The pointer leads into the tree
// itself, so it is valid only until SetEntries replaces the entries.
const MenuEntry* FindIn(const std::vector<MenuEntry>& entries, int32_t id) {
  for (const MenuEntry& entry : entries) {
    if (entry.id == id) return &entry;
    if (const MenuEntry* found = FindIn(entry.children, id)) return found;
  }
  return nullptr;
}

// Overwrites the ids of separators and submenus, parents before their children. The counter is
// shared by reference across all levels, so no id repeats: a submenu gets 16777216, a separator
// inside it 16777217 and the next separator after the submenu 16777218.
void GiveLayoutIds(std::vector<MenuEntry>& entries, int32_t& next) {
  for (MenuEntry& entry : entries) {
    if (entry.separator || entry.submenu) entry.id = next++;
    GiveLayoutIds(entry.children, next);
  }
}

}  // namespace

// Turns the '&' that marks an access key into the '_' that D-Bus menus use, and doubles literal
// underscores so they are not taken for marks: "Save &As" becomes "Save _As", "a_b" becomes "a__b"
// and "A&&B" becomes "A&B".
std::string DbusMenuLabel(std::string_view caption) {
  std::string label;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '_') {
      label += "__";
    } else if (caption[i] == '&' && i + 1 < caption.size()) {
      // Steps to the character after the '&', so the pair is consumed together; an '&' at the very
      // end has no partner and is copied as it is.
      ++i;
      if (caption[i] != '&') label += '_';
      // A marked underscore needs both the mark and the doubling, so "&_" becomes three
      // underscores.
      label += caption[i] == '_' ? "__" : std::string(1, caption[i]);
    } else {
      label += caption[i];
    }
  }
  return label;
}

const MenuEntry* DbusMenu::Find(int32_t id) const { return FindIn(entries_, id); }

// The callbacks sd-bus calls. They are static because sd-bus takes plain C functions; the menu
// arrives as the user data that Export registered, and a member type has access to its private
// parts.
struct DbusMenu::Calls {
  static DbusMenu& Of(void* userdata) { return *static_cast<DbusMenu*>(userdata); }
  static const MenuEntry* Find(const DbusMenu& menu, int32_t id) { return menu.Find(id); }

  static int GetLayout(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    DbusMenu& menu = Of(userdata);
    int32_t parent = 0, depth = 0;
    // Only the parent and the depth are read; the list of property names after them is not, so
    // each item is answered with whatever AppendProperties gives it.
    if (const int result = sd_bus_message_read(call, "ii", &parent, &depth); result < 0)
      return result;
    // Parent 0 means the whole menu: the entry stays null and the layout starts from the top
    // entries.
    const MenuEntry* entry = parent ? Find(menu, parent) : nullptr;
    if (parent && !entry)
      return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such menu item");
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(call, &reply);
    if (result >= 0 && (result = sd_bus_message_append(reply, "u", menu.revision_)) >= 0 &&
        (result = AppendLayout(reply, entry ? entry->children : menu.entries_, entry, depth)) >= 0)
      result = sd_bus_send(nullptr, reply, nullptr);
    // Runs on success and failure alike to drop this function's own reference; a null reply is
    // accepted.
    sd_bus_message_unref(reply);
    return result;
  }

  static int GetGroupProperties(sd_bus_message* call, void* userdata, sd_bus_error*) {
    DbusMenu& menu = Of(userdata);
    std::vector<int32_t> ids;
    const void* data = nullptr;
    size_t size = 0;
    if (const int result = sd_bus_message_read_array(call, 'i', &data, &size); result < 0)
      return result;
    // The array's size comes in bytes, so dividing by 4 gives the count of ids: 12 bytes are 3
    // ids.
    ids.assign(static_cast<const int32_t*>(data), static_cast<const int32_t*>(data) + size / 4);
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(call, &reply);
    if (result >= 0) result = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
    for (const int32_t id : ids) {
      const MenuEntry* entry = id ? Find(menu, id) : nullptr;
      // An unknown id is left out of the answer rather than failing the call, while id 0 stands
      // for the root. After an error the remaining ids are passed over, and the error is returned
      // below.
      if (result < 0 || (id && !entry)) continue;
      if ((result = sd_bus_message_open_container(reply, 'r', "ia{sv}")) >= 0 &&
          (result = sd_bus_message_append(reply, "i", id)) >= 0 &&
          (result = AppendProperties(reply, entry)) >= 0)
        result = sd_bus_message_close_container(reply);
    }
    if (result >= 0 && (result = sd_bus_message_close_container(reply)) >= 0)
      result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
  }

  static int GetProperty(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    const DbusMenu& menu = Of(userdata);
    int32_t id = 0;
    const char* name = nullptr;
    if (const int result = sd_bus_message_read(call, "is", &id, &name); result < 0) return result;
    const MenuEntry* entry = Find(menu, id);
    if (!entry) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such menu item");
    const std::string_view property = name;
    if (property == "label")
      return sd_bus_reply_method_return(call, "v", "s", entry->label.c_str());
    // The bool becomes an int when passed through the variable arguments, which is what sd-bus
    // expects for "b".
    if (property == "enabled") return sd_bus_reply_method_return(call, "v", "b", entry->enabled);
    if (property == "visible") return sd_bus_reply_method_return(call, "v", "b", entry->visible);
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such property");
  }

  // The one gate for Event and EventGroup: other event kinds, unknown ids, separators and submenus
  // are ignored without an error.
  static void Clicked(DbusMenu& menu, int32_t id, const char* event) {
    const MenuEntry* entry = Find(menu, id);
    if (std::string_view(event) != "clicked" || !entry || entry->separator || entry->submenu)
      return;
    // Called through a copy, so the function stays alive even if it exports the menu again and
    // replaces the handlers. The entry is not used after this, as the handler may also replace the
    // tree.
    if (const auto handler = menu.handlers_.clicked) handler(id);
  }

  static int Event(sd_bus_message* call, void* userdata, sd_bus_error*) {
    int32_t id = 0;
    const char* event = nullptr;
    if (const int result = sd_bus_message_read(call, "is", &id, &event); result < 0) return result;
    const std::string name = event;
    // The handler runs before the reply goes out, so a slow one keeps the client waiting.
    Clicked(Of(userdata), id, name.c_str());
    return sd_bus_reply_method_return(call, "");
  }

  static int EventGroup(sd_bus_message* call, void* userdata, sd_bus_error*) {
    // The whole message is read before any click is acted on, so a malformed one fails without
    // half of its events having run.
    std::vector<std::pair<int32_t, std::string>> events;
    int result = sd_bus_message_enter_container(call, 'a', "(isvu)");
    // Entering gives 0 at the end of the array, which ends the loop without an error.
    while (result >= 0 && (result = sd_bus_message_enter_container(call, 'r', "isvu")) > 0) {
      int32_t id = 0;
      const char* event = nullptr;
      // The event's data and timestamp are unused but must be skipped, because a container can be
      // left only once its contents are consumed.
      if ((result = sd_bus_message_read(call, "is", &id, &event)) < 0 ||
          (result = sd_bus_message_skip(call, "vu")) < 0)
        break;
      events.emplace_back(id, event);
      result = sd_bus_message_exit_container(call);
    }
    if (result < 0) return result;
    for (const auto& [id, event] : events) Clicked(Of(userdata), id, event.c_str());
    // The 0 is the array's length: an empty list of ids.
    return sd_bus_reply_method_return(call, "ai", 0);
  }

  static int AboutToShow(sd_bus_message* call, void* userdata, sd_bus_error*) {
    // Runs before the reply, so a handler that calls SetEntries has the new tree in place when the
    // client goes on; the false in the reply asks for no refresh, and LayoutUpdated announces the
    // change instead.
    if (const auto handler = Of(userdata).handlers_.aboutToShow) handler();
    return sd_bus_reply_method_return(call, "b", 0);
  }

  static int AboutToShowGroup(sd_bus_message* call, void* userdata, sd_bus_error*) {
    if (const auto handler = Of(userdata).handlers_.aboutToShow) handler();
    return sd_bus_reply_method_return(call, "aiai", 0, 0);
  }

  // One getter serves two properties: TextDirection answers "ltr", and Status, the other one
  // registered with it, answers "normal".
  static int Text(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                  void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s",
                                 std::string_view(property) == "TextDirection" ? "ltr" : "normal");
  }
  static int Version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                     sd_bus_error*) {
    return sd_bus_message_append(reply, "u", 3u);
  }
  static int ThemePath(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                       sd_bus_error*) {
    return sd_bus_message_append(reply, "as", 0);
  }

  // The table is static because sd-bus keeps a pointer to it for as long as the slot lives. The
  // signatures must match what each callback reads and appends.
  static const sd_bus_vtable* Table() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Version", "u", Version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("TextDirection", "s", Text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Status", "s", Text, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconThemePath", "as", ThemePath, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", GetLayout, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", GetGroupProperties,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetProperty", "is", "v", GetProperty, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Event", "isvu", "", Event, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", EventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("AboutToShow", "i", "b", AboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", AboutToShowGroup,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
        SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
        SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
        SD_BUS_VTABLE_END,
    };
    return table;
  }
};

DbusMenu::DbusMenu(BusConnection& bus) : bus_(bus) {}

// The slot holds this object's address as user data, so it must go before the object does.
DbusMenu::~DbusMenu() { Withdraw(); }

// Exporting again replaces the earlier registration. Without a bus handle it fails after
// withdrawing, and the old handlers stay stored.
bool DbusMenu::Export(Handlers handlers) {
  Withdraw();
  if (!bus_.Handle()) return false;
  handlers_ = std::move(handlers);
  if (sd_bus_add_object_vtable(bus_.Handle(), &slot_, kObjectPath, kMenuInterface, Calls::Table(),
                               this) < 0) {
    // A null slot marks the menu as not exported, which SetEntries and Withdraw rely on.
    slot_ = nullptr;
    return false;
  }
  return true;
}

// The unref accepts null and answers null, so withdrawing twice, or before any export, does
// nothing.
void DbusMenu::Withdraw() { slot_ = sd_bus_slot_unref(slot_); }

// May be called before Export: the entries are stored and the revision raised, but nothing is
// signalled, and the first GetLayout delivers them. Pointers that Find gave out earlier are no
// longer valid.
void DbusMenu::SetEntries(std::vector<MenuEntry> entries) {
  entries_ = std::move(entries);
  int32_t next = kFirstLayoutId;
  GiveLayoutIds(entries_, next);
  // Raised before the signal, so the revision announced is the one GetLayout then answers.
  ++revision_;
  if (!slot_) return;
  // The last argument is the parent whose layout changed; 0 is the root, so clients reload the
  // whole menu.
  sd_bus_emit_signal(bus_.Handle(), kObjectPath, kMenuInterface, "LayoutUpdated", "ui", revision_,
                     0);
  bus_.Rearm();
}

}  // namespace qv
