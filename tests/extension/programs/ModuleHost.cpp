// Stands in for the file manager, without a display: loads the extension
// module through a type module of its own as Nautilus does, makes its menu
// provider and asks it for the entries of fake file infos.
//
//   extension_module_host MODULE items LOCATION...
//       one line per entry: name, label, tip and icon name, split by tabs
//   extension_module_host MODULE background LOCATION
//       the same for the background of the open folder LOCATION
//   extension_module_host MODULE activate NAME LOCATION
//       activates the entry NAME of LOCATION and waits until the started
//       program has ended and been reaped
//   extension_module_host MODULE shutdown-early
//       calls the module's shutdown while its provider is alive
//
// A LOCATION is "d:" (the file info says folder) or "f:" (it says file)
// followed by a path or a URI. Warnings and criticals the module logs are
// printed as "warning: <text>". Once everything is released the host checks
// that the provider was finalised, calls the module's shutdown as a file
// manager that lets its modules go would, and prints "released".
#include <dlfcn.h>
#include <fcntl.h>
#include <nautilus-extension.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr unsigned kTimeLimitSeconds = 60;

// ---- The fake file info ----

struct FakeFileInfo {
  GObject parent;
  GFile* location;
  gboolean directory;
};

struct FakeFileInfoClass {
  GObjectClass parent;
};

GObjectClass* gFakeParentClass = nullptr;

FakeFileInfo* AsFake(NautilusFileInfo* info) { return reinterpret_cast<FakeFileInfo*>(info); }

gboolean FakeIsDirectory(NautilusFileInfo* info) { return AsFake(info)->directory; }
GFile* FakeLocation(NautilusFileInfo* info) { return G_FILE(g_object_ref(AsFake(info)->location)); }
char* FakeUri(NautilusFileInfo* info) { return g_file_get_uri(AsFake(info)->location); }

void InitFakeFace(gpointer face, gpointer) {
  auto* file = static_cast<NautilusFileInfoInterface*>(face);
  file->is_directory = FakeIsDirectory;
  file->get_location = FakeLocation;
  file->get_uri = FakeUri;
}

void FinalizeFake(GObject* object) {
  g_clear_object(&reinterpret_cast<FakeFileInfo*>(object)->location);
  gFakeParentClass->finalize(object);
}

void InitFakeClass(gpointer fakeClass, gpointer) {
  gFakeParentClass = G_OBJECT_CLASS(g_type_class_peek_parent(fakeClass));
  G_OBJECT_CLASS(fakeClass)->finalize = FinalizeFake;
}

GType FakeFileInfoType() {
  static GType type = G_TYPE_INVALID;
  if (type == G_TYPE_INVALID) {
    static const GTypeInfo kInfo = {
        sizeof(FakeFileInfoClass), nullptr, nullptr, InitFakeClass, nullptr, nullptr,
        sizeof(FakeFileInfo),      0,       nullptr, nullptr};
    static const GInterfaceInfo kFace = {InitFakeFace, nullptr, nullptr};
    type = g_type_register_static(G_TYPE_OBJECT, "HostFakeFileInfo", &kInfo, GTypeFlags(0));
    g_type_add_interface_static(type, NAUTILUS_TYPE_FILE_INFO, &kFace);
  }
  return type;
}

// "d:/path", "f:/path", "d:sftp://host/path".
NautilusFileInfo* MakeFileInfo(std::string_view location) {
  auto* fake = static_cast<FakeFileInfo*>(g_object_new(FakeFileInfoType(), nullptr));
  fake->directory = location.starts_with("d:");
  const std::string text(location.substr(2));
  fake->location =
      text.starts_with("/") ? g_file_new_for_path(text.c_str()) : g_file_new_for_uri(text.c_str());
  return NAUTILUS_FILE_INFO(fake);
}

// ---- The type module ----

struct HostModule {
  GTypeModule parent;
};

struct HostModuleClass {
  GTypeModuleClass parent;
};

const char* gModulePath = nullptr;
void (*gInitialize)(GTypeModule*) = nullptr;
void (*gListTypes)(const GType**, int*) = nullptr;
void (*gShutdown)() = nullptr;

gboolean LoadModule(GTypeModule* module) {
  if (!gInitialize) {
    void* library = dlopen(gModulePath, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      std::printf("error: %s\n", dlerror());
      return FALSE;
    }
    gInitialize =
        reinterpret_cast<void (*)(GTypeModule*)>(dlsym(library, "nautilus_module_initialize"));
    gListTypes = reinterpret_cast<void (*)(const GType**, int*)>(
        dlsym(library, "nautilus_module_list_types"));
    gShutdown = reinterpret_cast<void (*)()>(dlsym(library, "nautilus_module_shutdown"));
    if (!gInitialize || !gListTypes || !gShutdown) {
      std::printf("error: an entry point is missing\n");
      return FALSE;
    }
  }
  gInitialize(module);
  return TRUE;
}

// Never called: the provider's class holds the module in use for good, and
// the library stays loaded, as Nautilus keeps its modules.
void UnloadModule(GTypeModule*) {}

void InitHostModuleClass(gpointer moduleClass, gpointer) {
  auto* typeModule = static_cast<GTypeModuleClass*>(moduleClass);
  typeModule->load = LoadModule;
  typeModule->unload = UnloadModule;
}

GTypeModule* MakeTypeModule() {
  static const GTypeInfo kInfo = {sizeof(HostModuleClass),
                                  nullptr,
                                  nullptr,
                                  InitHostModuleClass,
                                  nullptr,
                                  nullptr,
                                  sizeof(HostModule),
                                  0,
                                  nullptr,
                                  nullptr};
  const GType type =
      g_type_register_static(G_TYPE_TYPE_MODULE, "HostTypeModule", &kInfo, GTypeFlags(0));
  return G_TYPE_MODULE(g_object_new(type, nullptr));
}

// ---- Output ----

GLogWriterOutput PrintWarnings(GLogLevelFlags level, const GLogField* fields, gsize count,
                               gpointer) {
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
    for (gsize i = 0; i < count; ++i) {
      if (std::strcmp(fields[i].key, "MESSAGE") == 0)
        std::printf("warning: %s\n", static_cast<const char*>(fields[i].value));
    }
  }
  std::fflush(stdout);
  return G_LOG_WRITER_HANDLED;
}

std::string Property(NautilusMenuItem* item, const char* name) {
  char* value = nullptr;
  g_object_get(item, name, &value, nullptr);
  std::string text = value ? value : "(none)";
  g_free(value);
  return text;
}

void PrintItems(GList* items) {
  for (GList* at = items; at; at = at->next) {
    auto* item = NAUTILUS_MENU_ITEM(at->data);
    std::printf("%s\t%s\t%s\t%s\n", Property(item, "name").c_str(), Property(item, "label").c_str(),
                Property(item, "tip").c_str(), Property(item, "icon").c_str());
  }
}

// ---- Activation ----

bool ChildrenRemain() {
  siginfo_t info;
  return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD;
}

gboolean TimeIsUp(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

// Runs the main loop, where the module reaps what it started, until no child
// is left.
bool WaitForChildren() {
  bool timeUp = false;
  const guint limit = g_timeout_add_seconds(kTimeLimitSeconds / 2, TimeIsUp, &timeUp);
  while (ChildrenRemain() && !timeUp) g_main_context_iteration(nullptr, TRUE);
  if (!timeUp) g_source_remove(limit);
  return !timeUp;
}

bool Activate(GList* items, const char* name) {
  // A file manager holds descriptors of its own that the launcher must not get.
  const int leaked = open("/dev/null", O_RDONLY);
  bool found = false;
  for (GList* at = items; at; at = at->next) {
    auto* item = NAUTILUS_MENU_ITEM(at->data);
    if (Property(item, "name") == name) {
      nautilus_menu_item_activate(item);
      found = true;
    }
  }
  const bool reaped = WaitForChildren();
  close(leaked);
  if (!found) std::printf("error: no entry %s\n", name);
  if (!reaped) std::printf("error: the started program was not reaped\n");
  return found && reaped;
}

}  // namespace

int main(int argc, char** argv) {
  alarm(kTimeLimitSeconds);
  if (argc < 3) return 2;
  // Locations of other schemes stay fakes: no file-system daemon is asked.
  g_setenv("GIO_USE_VFS", "local", TRUE);
  g_log_set_writer_func(PrintWarnings, nullptr, nullptr);
  gModulePath = argv[1];
  const std::string command = argv[2];

  GTypeModule* module = MakeTypeModule();
  if (!g_type_module_use(module)) return 1;
  const GType* types = nullptr;
  int typeCount = 0;
  gListTypes(&types, &typeCount);
  if (typeCount != 1 || !g_type_is_a(types[0], NAUTILUS_TYPE_MENU_PROVIDER)) {
    std::printf("error: %d types, not one menu provider\n", typeCount);
    return 1;
  }
  GObject* provider = G_OBJECT(g_object_new(types[0], nullptr));
  g_object_add_weak_pointer(provider, reinterpret_cast<gpointer*>(&provider));
  // Nautilus keeps its providers and lets the module go.
  g_type_module_unuse(module);

  bool ok = true;
  GList* files = nullptr;
  GList* items = nullptr;
  if (command == "items") {
    for (int i = 3; i < argc; ++i) files = g_list_append(files, MakeFileInfo(argv[i]));
    items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider), files);
    PrintItems(items);
  } else if (command == "background" && argc == 4) {
    NautilusFileInfo* folder = MakeFileInfo(argv[3]);
    files = g_list_append(files, folder);
    items = nautilus_menu_provider_get_background_items(NAUTILUS_MENU_PROVIDER(provider), folder);
    PrintItems(items);
  } else if (command == "activate" && argc == 5) {
    files = g_list_append(files, MakeFileInfo(argv[4]));
    items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider), files);
    ok = Activate(items, argv[3]);
  } else if (command == "shutdown-early") {
    gShutdown();
  } else {
    return 2;
  }

  g_list_free_full(items, g_object_unref);
  g_list_free_full(files, g_object_unref);
  g_object_unref(provider);
  if (provider) std::printf("error: the provider is still alive\n");
  gShutdown();
  if (ok && !provider) std::printf("released\n");
  return ok ? 0 : 1;
}
