#include "settings/stores/ExplorerRegistration.h"

#include "framework/core/FuncPtr.h"
#include "framework/core/Globals.h"
#include "framework/errors/GeneralError.h"
#include "platform/RegScript.h"
#include "settings/stores/ExplorerRegistrationScripts.h"
#include "settings/stores/StdRegKey.h"

namespace qv {
namespace {

void ReplaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

// The module's path as the inside of a quoted script value: backslashes and
// quotes escaped; empty when there is no application folder or the path holds
// a line break or NUL, which no quoted value can carry.
std::string QuotedModulePath() {
  const std::string& base = CThreadGlobals::Instance().BaseFolder();
  if (base.empty()) return {};
  const std::string path = base + "/bin/" + std::string(kLudmoorFileName);
  std::string quoted;
  for (const char c : path) {
    if (c == '\r' || c == '\n' || c == '\0') return {};
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted;
}

// The system's list of approved extensions lives under HKEY_LOCAL_MACHINE,
// which a user cannot write here and which no file manager reads: its
// sections are left out.
std::string WithoutMachineWideSections(std::string_view script) {
  std::string kept;
  bool skipping = false;
  while (!script.empty()) {
    const size_t end = script.find('\n');
    const std::string_view line =
        script.substr(0, end == std::string_view::npos ? script.size() : end + 1);
    script.remove_prefix(line.size());
    if (line.starts_with('['))
      skipping =
          line.starts_with("[HKEY_LOCAL_MACHINE\\") || line.starts_with("[-HKEY_LOCAL_MACHINE\\");
    if (!skipping) kept += line;
  }
  return kept;
}

}  // namespace

std::string FillExplorerExtensionScript(bool registering) {
  std::string script(registering ? kExplorerExtensionRegisterScript
                                 : kExplorerExtensionRemoveScript);
  ReplaceAll(script, "%clsid%", kLudmoorClsid);
  if (registering) {
    const std::string path = QuotedModulePath();
    if (path.empty()) return {};
    ReplaceAll(script, "%path%", path);
  }
  return script;
}

int isLudmoorEnabled() {
  static constexpr std::string_view kClassKeyPath[] = {"CLSID", kLudmoorClsid};
  CTTPtr<CStdRegKey> key(CreateObjectByClassKey(CStdRegKey::ClassKey()));
  if (!key.Peek()) {
    QV_GENERAL_ERROR("isLudmoorEnabled");
    return 0;
  }
  key->SetWritable(false);
  return key->OpenKeyPath(RegHive::ClassesRoot, kClassKeyPath) ? 1 : 0;
}

int ApplyExplorerExtensionRegistryScript(int registering) {
  const bool registers = registering != 0;
  const std::string script = FillExplorerExtensionScript(registers);
  if (script.empty() || !ApplyRegScript(WithoutMachineWideSections(script)).ok()) return 0;
  return isLudmoorEnabled() == (registers ? 1 : 0) ? 1 : 0;
}

}  // namespace qv
