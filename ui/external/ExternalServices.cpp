// The external object's services that need no particular object: texts,
// the application's names and addresses, script diagnostics, the desktop's
// opener and the gate to the JSON command interface.
#include <sys/stat.h>

#include <cstdio>

#include "engine/decisions/DecisionKeys.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "platform/Browser.h"
#include "platform/Text.h"
#include "settings/localisation/LocText.h"
#include "ui/external/ExternalKeys.h"
#include "ui/external/ExternalMembers.h"
#include "ui/external/ScriptTraceFile.h"
#include "ui/rest/RestRequest.h"

namespace qv::external {
namespace {

HRESULT TextResult(ExternalCall& call, std::string_view text) {
  call.SetResult(DaValue(NewStringObject(text)));
  return S_OK;
}

// A text key by its name or 32 digits; a text that names no key stands for
// the digest of itself.
bool ReadTextKey(ExternalCall& call, CID& key) {
  const DaValue text = DaValue(NewStringObject(call.Text(0)));
  key = AbbrToID(text);
  if (key.IsNull() && !HasPendingError()) key = HWTypeToMD5(text.GetPtr());
  return !HasPendingError();
}

// "major.minor.patch" of the project's version.
std::string VersionText() {
  int major = 0, minor = 0, patch = 0;
  std::sscanf(QUELVAR_VERSION, "%d.%d.%d", &major, &minor, &patch);
  return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
}

bool HasControlCharacter(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// An absolute http or https address; nothing else reaches the opener.
bool IsWebAddress(std::string_view address) {
  if (HasControlCharacter(address)) return false;
  const std::string lower = AsciiLower(address);
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
    if (lower.size() > scheme.size() && lower.starts_with(scheme)) return true;
  return false;
}

// A local item that exists: a remote item's text may hold a login.
bool IsLocalItem(const std::string& path) {
  struct stat status {};
  return path.size() > 1 && path.front() == '/' && !HasControlCharacter(path) &&
         lstat(path.c_str(), &status) == 0;
}

}  // namespace

HRESULT LS(ExternalCall& call) {
  CID key;
  if (!ReadTextKey(call, key)) return E_FAIL;
  return TextResult(call, GetLocText(key));
}

HRESULT LS1(ExternalCall& call) {
  CID key;
  if (!ReadTextKey(call, key)) return E_FAIL;
  return TextResult(call, GetLocText1(key, call.Text(1)));
}

HRESULT AbbrToHex(ExternalCall& call) {
  const std::string hex = IDToHexText(CID(call.Text(0)));
  if (HasPendingError()) return E_FAIL;
  return TextResult(call, hex);
}

HRESULT GetAppName(ExternalCall& call) {
  return TextResult(call, CThreadGlobals::Instance().ApplicationName());
}
HRESULT GetAppDomain(ExternalCall& call) {
  return TextResult(call, CThreadGlobals::Instance().GetHomeURL());
}
HRESULT GetContactURL(ExternalCall& call) {
  return TextResult(call, CThreadGlobals::Instance().MakeSiteURL("/contact.html?a=1", false));
}
HRESULT GetAppVersionUserStr(ExternalCall& call) { return TextResult(call, VersionText()); }

HRESULT ErrorTrap(ExternalCall& call) {
  DaValueList error{DaValue(EATTR_CODE),     DaValue(E_SCRIPT_ERROR),
                    DaValue(EATTR_MSG_TXT),  DaValue(NewStringObject(call.Text(0))),
                    DaValue(EATTR_URL),      DaValue(NewStringObject(call.Text(1))),
                    DaValue(EATTR_LINE_STR), DaValue(NewStringObject(call.Text(2)))};
  AddError(error);
  call.SetResult(0);
  return S_OK;
}

HRESULT StrToDebugFile(ExternalCall& call) {
  return WriteScriptTraceFile(call.Text(0)) ? S_OK : E_FAIL;
}

// Scripts may leave traces in their code; nothing records them.
HRESULT Trace(ExternalCall&) { return S_OK; }

HRESULT OpenURLInNewBrowser(ExternalCall& call) {
  const std::string address = call.Text(0);
  if (!IsWebAddress(address)) return E_INVALIDARG;
  // Whatever the browser option says, the desktop's opener chooses the browser.
  StartBrowserProgram({"xdg-open", address});
  return S_OK;
}

HRESULT ShowItem(ExternalCall& call) {
  CID itemId, treeId;
  if (!ReadObjectId(call.Text(1), itemId)) return E_FAIL;
  const CSPtr item = ObjectOfId(itemId);
  if (!item) return S_OK;
  if (!ReadObjectId(call.Text(0), treeId)) return E_FAIL;
  const CSPtr tree = ObjectOfId(treeId);
  if (!tree) return S_OK;
  const DaValue path = InvokeGet1(item.Get(), M_GetItemCollection, DaValue::Weak(tree.Get()));
  if (!path.IsObject()) return HasPendingError() ? E_FAIL : S_OK;
  const DaValue full = InvokeGet(path.GetPtr(), M_CreateFullPath);
  if (HasPendingError()) return E_FAIL;
  std::string text;
  GetStringObjectText(full, text);
  if (IsLocalItem(text)) StartBrowserProgram({"xdg-open", text});
  return S_OK;
}

HRESULT ServerGate(ExternalCall& call) {
  std::string reply;
  const int code = ProcessRestRequest(call.Text(0), reply);
  if (code < 0) return E_FAIL;
  return TextResult(call, reply);
}

}  // namespace qv::external
