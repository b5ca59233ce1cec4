// The Nautilus face of the extension: the module's three entry points and one
// menu provider type, registered on the type module Nautilus loads us with.
// What is offered and started comes from the file-manager-neutral core.
#include <glib-object.h>

// The module exports these three and nothing else. Nautilus's header declares
// them without C linkage; declared here first, they keep it.
#define LUDMOOR_EXPORT extern "C" __attribute__((visibility("default")))
LUDMOOR_EXPORT void nautilus_module_initialize(GTypeModule* module);
LUDMOOR_EXPORT void nautilus_module_list_types(const GType** types, int* count);
LUDMOOR_EXPORT void nautilus_module_shutdown();

#include <nautilus-extension.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "extension/ExtensionSwitch.h"
#include "extension/FolderEntries.h"
#include "extension/ModuleFolder.h"
#include "platform/ErrorCodes.h"
#include "platform/Process.h"

namespace qv::ludmoor {
namespace {

struct MenuProvider {
  GObject parent;
};

struct MenuProviderClass {
  GObjectClass parent;
};

GType gProviderType = G_TYPE_INVALID;
GObjectClass* gProviderParentClass = nullptr;
// Providers alive: back at 0 once Nautilus has let them all go.
std::atomic<int> gLiveProviders{0};

// What an entry starts, kept with its menu item for as long as the item lives.
struct Activation {
  FolderEntry entry;
  std::string folder;
};

void ReapLauncher(GPid launcher, gint status, gpointer) { g_spawn_close_pid(launcher); }

// The launcher inherits no descriptor of the file manager's beyond 0 to 2, and
// is reaped from the main loop so no process is left behind.
void StartLauncher(NautilusMenuItem*, gpointer data) {
  const auto& activation = *static_cast<const Activation*>(data);
  const std::string launcher = LauncherBesideModule();
  if (launcher.empty()) {
    g_warning("cannot start the launcher: the module's own path is unknown");
    return;
  }
  const std::vector<std::string> arguments =
      LauncherArguments(launcher, activation.entry, activation.folder);
  if (arguments.empty()) {
    g_warning("cannot pass the folder of \"%s\" to the launcher", activation.entry.name.c_str());
    return;
  }
  ProcessId process = 0;
  if (const Win32Code error = StartProcess(arguments, process)) {
    g_warning("cannot start %s: %s", launcher.c_str(), SystemErrorText(error).c_str());
    return;
  }
  g_child_watch_add(process, ReapLauncher, nullptr);
}

void ForgetActivation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

// The folder's own path when the location is one of this machine's file
// system; empty for any other location (GVfs mounts included).
std::string LocalFolderPath(NautilusFileInfo* file) {
  GFile* location = nautilus_file_info_get_location(file);
  std::string path;
  if (location && g_file_is_native(location)) {
    if (char* native = g_file_get_path(location)) {
      path = native;
      g_free(native);
    }
  }
  if (location) g_object_unref(location);
  return path;
}

NautilusMenuItem* MakeItem(FolderEntry entry, const std::string& folder) {
  NautilusMenuItem* item = nautilus_menu_item_new(entry.name.c_str(), entry.label.c_str(),
                                                  entry.tip.c_str(), entry.icon.c_str());
  g_signal_connect_data(item, "activate", G_CALLBACK(StartLauncher),
                        new Activation{std::move(entry), folder}, ForgetActivation,
                        GConnectFlags(0));
  return item;
}

// Exactly one selected item, a folder of the local file system, while the
// user's switch is on.
GList* GetFileItems(NautilusMenuProvider*, GList* files) {
  if (!files || files->next) return nullptr;
  auto* file = NAUTILUS_FILE_INFO(files->data);
  if (!nautilus_file_info_is_directory(file) || !IsSwitchedOn()) return nullptr;
  const std::string folder = LocalFolderPath(file);
  if (folder.empty()) return nullptr;
  GList* items = nullptr;
  for (FolderEntry& entry : FolderEntries(folder))
    items = g_list_append(items, MakeItem(std::move(entry), folder));
  return items;
}

// The entries are a selected folder's; the open folder's background has none.
GList* GetBackgroundItems(NautilusMenuProvider*, NautilusFileInfo*) { return nullptr; }

void InitMenuProvider(gpointer face, gpointer) {
  auto* menu = static_cast<NautilusMenuProviderInterface*>(face);
  menu->get_file_items = GetFileItems;
  menu->get_background_items = GetBackgroundItems;
}

void FinalizeProvider(GObject* provider) {
  --gLiveProviders;
  gProviderParentClass->finalize(provider);
}

void InitProviderClass(gpointer providerClass, gpointer) {
  gProviderParentClass = G_OBJECT_CLASS(g_type_class_peek_parent(providerClass));
  G_OBJECT_CLASS(providerClass)->finalize = FinalizeProvider;
}

void InitProvider(GTypeInstance*, gpointer) { ++gLiveProviders; }

void RegisterProviderType(GTypeModule* module) {
  static const GTypeInfo kProviderInfo = {sizeof(MenuProviderClass),
                                          nullptr,
                                          nullptr,
                                          InitProviderClass,
                                          nullptr,
                                          nullptr,
                                          sizeof(MenuProvider),
                                          0,
                                          InitProvider,
                                          nullptr};
  static const GInterfaceInfo kMenuProviderInfo = {InitMenuProvider, nullptr, nullptr};
  gProviderType = g_type_module_register_type(module, G_TYPE_OBJECT, "LudmoorMenuProvider",
                                              &kProviderInfo, GTypeFlags(0));
  g_type_module_add_interface(module, gProviderType, NAUTILUS_TYPE_MENU_PROVIDER,
                              &kMenuProviderInfo);
}

}  // namespace
}  // namespace qv::ludmoor

void nautilus_module_initialize(GTypeModule* module) { qv::ludmoor::RegisterProviderType(module); }

void nautilus_module_list_types(const GType** types, int* count) {
  *types = &qv::ludmoor::gProviderType;
  *count = 1;
}

void nautilus_module_shutdown() {
  if (const int alive = qv::ludmoor::gLiveProviders.load())
    g_warning("%d menu provider(s) still alive at shutdown", alive);
}
