/*
 * Writes a named format to the system clipboard through a page and mirrors it in this process, and
 * takes a page's report the other way. CopyToClipboardInFrontPage tries the owner's page, then the
 * newest loaded one, both through CopyToClipboardInPage; this process's copy is written only after
 * the page has confirmed.
 */
#include "ui/PageClipboard.h"

#include <memory>
#include <string>

#include "framework/values/Encoding.h"
#include "framework/values/StringObjects.h"
#include "platform/Clipboard.h"
#include "platform/Text.h"
#include "settings/documents/Json.h"
#include "ui/PageWindowHost.h"

namespace qv {

HRESULT CopyToClipboardInPage(const PageCaller& call, std::string_view format,
                              const std::vector<uint8_t>& bytes) {
  if (!call) return E_FAIL;
  const std::unique_ptr<char[]> encoded = Base64Encode(bytes.data(), bytes.size());
  if (!encoded) return E_OUTOFMEMORY;
  const ScriptCallOutcome outcome =
      call(kShimClipboardWrite,
           {DaValue(NewStringObject(format)), DaValue(NewStringObject(encoded.get()))});
  if (Failed(outcome.code)) return outcome.code;
  // Only the page's word that the system clipboard took the bytes counts.
  if (!outcome.result.IsInteger() || outcome.result.GetInt() != 1) return E_FAIL;
  return WriteClipboardFormat(format, bytes);
}

HRESULT CopyToClipboardInFrontPage(WindowHandle owner, std::string_view format,
                                   const std::vector<uint8_t>& bytes) {
  const HRESULT outcome = CopyToClipboardInPage(OwnerPageCaller(owner), format, bytes);
  if (Succeeded(outcome)) return outcome;
  const PageWindowHost* host = InstalledPageWindowHost();
  const std::string newest = host ? host->NewestLoadedWindow() : std::string();
  // With no other page to try, the first failure is the answer.
  if (newest.empty() || newest == std::to_string(owner)) return outcome;
  return CopyToClipboardInPage(WindowPageCaller(newest), format, bytes);
}

bool TakeClipboardReport(const JsonValue& body) {
  if (body.type != JsonType::Object) return false;
  const auto format = body.members.find("format");
  const auto data = body.members.find("data");
  if (format == body.members.end() || data == body.members.end() ||
      format->second->type != JsonType::String || data->second->type != JsonType::String)
    return false;
  const std::string& text = data->second->text;
  for (const std::string_view known : kClipboardFormatNames) {
    // Compared with the lowered name, but stored under the name as this program spells it.
    if (AsciiLower(known) != format->second->text) continue;
    // Four characters decode to at most three bytes: 8 characters reserve 8 * 3 / 4 + 5 = 11
    // bytes, and resize cuts them to the count decoded.
    std::vector<uint8_t> bytes(text.size() * 3 / 4 + 5);
    bytes.resize(Base64DecodeWithAlphabet(kBase64Standard, text, bytes.data()));
    return Succeeded(WriteClipboardFormat(known, std::move(bytes)));
  }
  return false;
}

}  // namespace qv
