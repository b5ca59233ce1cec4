#include "platform/Clipboard.h"

#include <mutex>

namespace qv {
namespace {

std::mutex clipboardLock;
std::string clipboardText;

}  // namespace

HRESULT WriteClipboardText(std::string_view text) {
  std::lock_guard lock(clipboardLock);
  clipboardText.assign(text);
  return S_OK;
}

std::string ReadClipboardText() {
  std::lock_guard lock(clipboardLock);
  return clipboardText;
}

}  // namespace qv
