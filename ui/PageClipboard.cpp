#include "ui/PageClipboard.h"

#include <memory>
#include <string>

#include "framework/values/Encoding.h"
#include "framework/values/StringObjects.h"
#include "platform/Clipboard.h"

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

}  // namespace qv
