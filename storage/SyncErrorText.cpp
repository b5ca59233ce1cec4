// How the storage layer's error info reads back as a task's texts: the step
// label, and the description or the user text the system key names (with the
// description as its parameter for code -2; the key's own text when the
// language tables have none).
#include <algorithm>
#include <string>
#include <string_view>

#include "attributes/SyncErrors.h"
#include "framework/errors/ErrorInfoTexts.h"
#include "platform/ComPtr.h"
#include "platform/Text.h"
#include "settings/localisation/LocText.h"

namespace qv {
namespace {

std::string DescriptionOf(IErrorInfo* info) {
  Bstr description;
  return Succeeded(info->GetDescription(&description)) && description ? *description
                                                                      : std::string();
}

// The heading, then each line of the description shown on a line of its own.
std::string HeadingAndLines(const CID& key, std::string_view lines) {
  std::string text = GetLocText1(key, "");
  for (size_t start = 0; start <= lines.size();) {
    const size_t end = std::min(lines.find('\n', start), lines.size());
    text += '\n';
    text += PrintableText(lines.substr(start, end - start));
    start = end + 1;
  }
  return text;
}

// A description is shown, never its line ends: it may hold names and the
// words of a server.
void ReadSyncErrorInfo(IErrorInfo* info, std::string& label, std::string& message) {
  const ComPtr<ISyncErrorInfo> sync = QueryAs<ISyncErrorInfo>(info);
  if (!sync) {
    message = PrintableText(DescriptionOf(info));
    return;
  }
  Bstr step;
  if (Succeeded(sync->GetLabel(&step)) && step) label = *step;
  if (sync->HasNoSystemCode()) {
    message = PrintableText(DescriptionOf(info));
    return;
  }
  int32_t code = 0;
  CID key;
  if (Failed(sync->GetSystemCode(&code)) || Failed(sync->GetSystemKey(&key)) || key == CID())
    return;
  if (code == kDescriptionAsLines)
    message = HeadingAndLines(key, DescriptionOf(info));
  else if (code == kDescriptionAsParameter)
    message = GetLocText1(key, DescriptionOf(info));
  else
    message = GetLocText(key);
}

const bool g_readerInstalled = (SetErrorInfoReader(ReadSyncErrorInfo), true);

}  // namespace
}  // namespace qv
