/*
 * Finds the desktop module next to the running library, loads it on first use and keeps the
 * instance its entry function returns. The outcome of that one attempt, null included, is what
 * later calls get.
 */
#include "platform/DesktopModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace qv {
namespace {

constexpr char kModuleFile[] = "libquelvar_desktop.so";

// The module lies beside the library that holds this code, wherever the
// application folder was copied.
std::string ModulePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&Desktop), &info) || !info.dli_fname)
    return kModuleFile;
  const std::string library = info.dli_fname;
  const size_t slash = library.find_last_of('/');
  // /opt/app/libx.so leads to /opt/app/libquelvar_desktop.so; a name without a slash leaves the
  // search to dlopen.
  return slash == std::string::npos ? kModuleFile : library.substr(0, slash + 1) + kModuleFile;
}

DesktopModule* Load() {
  const std::string path = ModulePath();
  // RTLD_NOW makes an unresolved function fail here, where it can be reported, instead of at its
  // first call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto entry =
      module ? reinterpret_cast<DesktopModuleEntry>(dlsym(module, kDesktopModuleEntry)) : nullptr;
  if (!entry) {
    std::fprintf(stderr, "quelvar: no windows, icons or screen saver: cannot load %s: %s\n",
                 path.c_str(), dlerror());
    return nullptr;
  }
  return entry();
}

}  // namespace

DesktopModule* Desktop() {
  static std::once_flag loaded;
  static DesktopModule* desktop = nullptr;
  std::call_once(loaded, [] { desktop = Load(); });
  return desktop;
}

}  // namespace qv
