/*
 * Holds one process-wide clipboard content behind a mutex. Each write assigns a whole new
 * ClipboardContent, so text and named data never exist side by side, and reads return copies that
 * stay valid after the lock is released.
 */
#include "platform/Clipboard.h"

#include <mutex>
#include <utility>

namespace qv {
namespace {

struct ClipboardContent {
  std::string text;
  std::string format;  // empty while the content is the text
  std::vector<uint8_t> bytes;
};

std::mutex clipboardLock;
ClipboardContent clipboard;

}  // namespace

HRESULT WriteClipboardText(std::string_view text) {
  std::lock_guard lock(clipboardLock);
  clipboard = ClipboardContent{std::string(text), {}, {}};
  return S_OK;
}

std::string ReadClipboardText() {
  std::lock_guard lock(clipboardLock);
  return clipboard.text;
}

HRESULT WriteClipboardFormat(std::string_view format, std::vector<uint8_t> bytes) {
  if (format.empty()) return E_INVALIDARG;
  std::lock_guard lock(clipboardLock);
  clipboard = ClipboardContent{{}, std::string(format), std::move(bytes)};
  return S_OK;
}

bool HasClipboardFormat(std::string_view format) {
  std::lock_guard lock(clipboardLock);
  // An empty stored format marks text, so an empty name must not count as a match.
  return !format.empty() && clipboard.format == format;
}

bool ReadClipboardFormat(std::string_view format, std::vector<uint8_t>& bytes) {
  std::lock_guard lock(clipboardLock);
  if (format.empty() || clipboard.format != format) return false;
  bytes = clipboard.bytes;
  return true;
}

}  // namespace qv
