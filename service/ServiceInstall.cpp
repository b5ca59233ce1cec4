// "install" and "delete": the unit file in the manager's folder of unit files.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/ErrorCodes.h"
#include "platform/ServiceUnitText.h"
#include "platform/SystemManager.h"
#include "service/PamLogon.h"
#include "service/ServiceControl.h"
#include "service/ServiceLog.h"
#include "service/ServicePaths.h"

namespace qv {
namespace {

constexpr const char* kDisplayName = "Drevlan Service";
constexpr const char* kDescription =
    "Provides functions of automatic synchronization for Drevlan synchronization tool.";

// The system's own rules decide whose password is right and whose account may be used.
constexpr const char* kPamConfig =
    "# The scheduler service checks its users' passwords as a login does.\n"
    "@include common-auth\n"
    "@include common-account\n";

std::string FolderFrom(const char* variable, const char* standard) {
  const char* folder = std::getenv(variable);
  if (!folder || !*folder) return standard;
  const std::string named = folder;
  return named.back() == '/' ? named : named + "/";
}

std::string UnitPath() { return SystemUnitFolder() + kServiceUnitName; }

std::vector<std::string> ServiceCommandLine() { return {GetModulePath(), "service"}; }

// The unit's text with `execStart` in place of its command line.
std::string WithExecStart(const std::string& unit, const std::string& execStart) {
  std::istringstream lines(unit);
  std::string text, line;
  bool replaced = false;
  while (std::getline(lines, line)) {
    if (!replaced && line.starts_with("ExecStart=")) {
      text += execStart;
      replaced = true;
    } else {
      text += line + "\n";
    }
  }
  // Sections of one name add up, so a unit that lost its line gets it back.
  if (!replaced) text += "\n[Service]\n" + execStart;
  return text;
}

uint32_t WritePamConfigWhenMissing() {
  const std::string path = PamConfigFolder() + kPamService;
  if (access(path.c_str(), F_OK) == 0) return 0;
  const HRESULT written = WriteWholeFile(path, kPamConfig, 0644);
  return written == S_OK ? 0 : Win32CodeOf(written);
}

// Only the command line: whatever else the administrator set stays.
uint32_t RewriteCommandLine(SystemManager& manager, const std::string& execStart) {
  std::ifstream file(UnitPath());
  std::stringstream unit;
  unit << file.rdbuf();
  if (!file) return ReportServiceError("ChangeServiceConfig", errno);
  if (const HRESULT written =
          WriteWholeFile(UnitPath(), WithExecStart(unit.str(), execStart), 0644);
      written != S_OK)
    return ReportServiceFailure("ChangeServiceConfig", Win32CodeOf(written));
  if (const uint32_t result = manager.Reload())
    return ReportServiceFailure("ChangeServiceConfig", result);
  return 0;
}

}  // namespace

std::string SystemUnitFolder() {
  return FolderFrom("QUELVAR_SYSTEMD_SYSTEM_DIR", "/etc/systemd/system/");
}

std::string PamConfigFolder() { return FolderFrom("QUELVAR_PAM_DIR", "/etc/pam.d/"); }

uint32_t InstallService() {
  SystemManager manager;
  if (const uint32_t result = manager.Open()) return ReportServiceFailure("OpenSCManager", result);
  std::string execStart;
  if (!ServiceExecStartLine(ServiceCommandLine(), execStart))
    return ReportServiceFailure("CreateService", kWin32InvalidParameter);
  struct stat existing {};
  if (lstat(UnitPath().c_str(), &existing) == 0) return RewriteCommandLine(manager, execStart);

  const SystemServiceUnit service{{kDisplayName, ServiceCommandLine()},
                                  kDescription,
                                  // A stop leaves the applications the service started running.
                                  {{"KillMode", "process"},
                                   {"StateDirectory", "brindlevane"},
                                   {"StateDirectoryMode", "0700"},
                                   {"RuntimeDirectory", "brindlevane"},
                                   {"RuntimeDirectoryMode", "0755"}},
                                  "multi-user.target"};
  std::string text;
  if (!SystemServiceUnitText(service, text))
    return ReportServiceFailure("CreateService", kWin32InvalidParameter);
  if (const HRESULT written = WriteWholeFile(UnitPath(), text, 0644); written != S_OK)
    return ReportServiceFailure("CreateService", Win32CodeOf(written));
  uint32_t result = WritePamConfigWhenMissing();
  if (result == 0) result = manager.Reload();
  if (result == 0) result = manager.EnableUnitFile(kServiceUnitName);
  if (result != 0) {
    // A unit left behind would count as installed, and the next install
    // would only rewrite its command line and never enable it.
    unlink(UnitPath().c_str());
    manager.Reload();
    return ReportServiceFailure("CreateService", result);
  }
  WriteServiceLog(LogType::kSuccess, "Service installed successfully");
  return 0;
}

uint32_t DeleteService() {
  SystemManager manager;
  if (const uint32_t result = manager.Open()) return ReportServiceFailure("OpenSCManager", result);
  struct stat existing {};
  if (lstat(UnitPath().c_str(), &existing) != 0) {
    if (errno == ENOENT) return 0;
    return ReportServiceError("OpenService", errno);
  }
  if (const uint32_t result = manager.DisableUnitFile(kServiceUnitName))
    return ReportServiceFailure("DeleteService", result);
  // Gone meanwhile: another delete got there first.
  if (unlink(UnitPath().c_str()) != 0 && errno != ENOENT)
    return ReportServiceError("DeleteService", errno);
  if (const uint32_t result = manager.Reload())
    return ReportServiceFailure("DeleteService", result);
  WriteServiceLog(LogType::kSuccess, "Service deleted successfully");
  return 0;
}

}  // namespace qv
