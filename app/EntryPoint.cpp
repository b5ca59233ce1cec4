// The library's entry point, called by the launcher with its command line.
#include <cstdio>
#include <filesystem>

#include "framework/core/Globals.h"
#include "framework/errors/StdCtx.h"
#include "settings/localisation/LocMaster.h"

namespace {

// The folder above the launcher's own folder (its bin/).
std::string ApplicationFolder() {
  std::error_code error;
  const std::filesystem::path launcher = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : launcher.parent_path().parent_path().string();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int DllExeStarter(int argc, char** argv) {
  // Errors of the start itself are not shown in a box.
  if (CStdCtx* context = CStdCtx::Current()) context->LSet(m_bAutoReport, 0);
  CThreadGlobals::Instance().SetBaseFolder(ApplicationFolder());
  if (CTTPtr<CLocMaster> master = ObtainLocMaster();
      !master.Peek() || !master.Peek()->HasFallbackLanguage()) {
    std::fprintf(stderr, "Fatal error when reading en.xlf file from \"Languages\" folder.\n");
    if (master.Peek()) std::fprintf(stderr, "%s\n", master.Peek()->FallbackFailure().c_str());
    return 1;
  }
  std::printf("Quelvar %s\n", QUELVAR_VERSION);
  return 0;
}
