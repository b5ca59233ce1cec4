#include "ui/PageWindowHost.h"

namespace {

qv::PageWindowHost* g_installedHost = nullptr;

}  // namespace

namespace qv {

void InstallPageWindowHost(PageWindowHost* host) { g_installedHost = host; }

PageWindowHost* InstalledPageWindowHost() { return g_installedHost; }

}  // namespace qv
