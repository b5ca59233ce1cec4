/*
 * Hands addresses and folders to xdg-open after checking them. Each Open function applies its own
 * rules and refuses the rest with E_INVALIDARG, and all of them end in StartBrowserProgram, which
 * starts the program and leaves waiting for it to a detached thread. S_OK therefore means that the
 * program was started, not that anything was shown.
 */
#include "platform/Browser.h"

#include <string>
#include <system_error>
#include <thread>

#include "platform/PathKind.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr std::string_view kOpenableSchemes[] = {"http://", "https://", "file://"};

bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, the bytes of a UTF-8 character are negative and would pass for control
    // characters without the cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace

bool IsOpenableAddress(std::string_view address) {
  if (HasControlCharacter(address)) return false;
  const std::string lower = AsciiLower(address);
  for (const std::string_view scheme : kOpenableSchemes) {
    if (lower.size() > scheme.size() && lower.starts_with(scheme)) return true;
  }
  return false;
}

HRESULT OpenAddress(std::string_view address) {
  if (!IsOpenableAddress(address)) return E_INVALIDARG;
  return StartBrowserProgram({"xdg-open", std::string(address)});
}

HRESULT OpenLocalFolder(std::string_view path) {
  if (!path.starts_with('/') || HasControlCharacter(path) || KindOfPath(path) != PathKind::Folder)
    return E_INVALIDARG;
  return StartBrowserProgram({"xdg-open", std::string(path)});
}

HRESULT OpenDesktopPlace(std::string_view address) {
  constexpr std::string_view kShare = "smb://";
  const bool share = address.size() > kShare.size() && AsciiLower(address).starts_with(kShare);
  if (HasControlCharacter(address) || (address != "trash:///" && !share)) return E_INVALIDARG;
  return StartBrowserProgram({"xdg-open", std::string(address)});
}

HRESULT StartBrowserProgram(const std::vector<std::string>& words) {
  if (words.empty()) return E_INVALIDARG;
  ProcessId opener = 0;
  const Win32Code code = StartProcess(words, opener);
  if (code != 0) return HResultFromWin32(code);
  // The process id is captured by value, because the thread outlives this call.
  const auto reap = [opener] {
    int exitCode = 0;
    WaitForProcess(opener, exitCode);
  };
  // The opener may run as long as the browser does, so it is reaped aside.
  try {
    std::thread(reap).detach();
  } catch (const std::system_error&) {
    // With no thread to be had, the wait happens here and the caller is held until the opener
    // exits.
    reap();
  }
  return S_OK;
}

}  // namespace qv
