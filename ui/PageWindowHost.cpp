/*
 * Keeps the one installed host as a plain pointer it does not own, and gives hosts a fallback
 * NotifyScript built on the waiting CallScript.
 */
#include "ui/PageWindowHost.h"

#include "framework/errors/ErrorReporting.h"

namespace {

qv::PageWindowHost* g_installedHost = nullptr;

}  // namespace

namespace qv {

void InstallPageWindowHost(PageWindowHost* host) { g_installedHost = host; }

PageWindowHost* InstalledPageWindowHost() { return g_installedHost; }

void PageWindowHost::NotifyScript(const std::string& window, std::string_view function,
                                  const std::vector<DaValue>& arguments) {
  const ScriptCallOutcome outcome = CallScript(window, function, arguments, false);
  // A page that has gone is left out: its user closed it, so there is nothing to report.
  if (outcome.code < 0 && outcome.code != CPageSession::kPageGone)
    AddHResultErrorMessage(static_cast<uint32_t>(outcome.code), outcome.error);
}

}  // namespace qv
