// How the storage layer's error info reads back as a task's texts: the step
// label, and the description or the user text the system key names (with the
// description as its parameter for code -2; the key's own text when the
// language tables have none).
#include <string>

#include "attributes/SyncErrors.h"
#include "framework/errors/ErrorInfoTexts.h"
#include "platform/ComPtr.h"
#include "settings/localisation/LocText.h"

namespace qv {
namespace {

std::string DescriptionOf(IErrorInfo* info) {
  Bstr description;
  return Succeeded(info->GetDescription(&description)) && description ? *description
                                                                      : std::string();
}

void ReadSyncErrorInfo(IErrorInfo* info, std::string& label, std::string& message) {
  const ComPtr<ISyncErrorInfo> sync = QueryAs<ISyncErrorInfo>(info);
  if (!sync) {
    message = DescriptionOf(info);
    return;
  }
  Bstr step;
  if (Succeeded(sync->GetLabel(&step)) && step) label = *step;
  if (sync->HasNoSystemCode()) {
    message = DescriptionOf(info);
    return;
  }
  int32_t code = 0;
  CID key;
  if (Failed(sync->GetSystemCode(&code)) || Failed(sync->GetSystemKey(&key)) || key == CID())
    return;
  message =
      code == kDescriptionAsParameter ? GetLocText1(key, DescriptionOf(info)) : GetLocText(key);
}

const bool g_readerInstalled = (SetErrorInfoReader(ReadSyncErrorInfo), true);

}  // namespace
}  // namespace qv
