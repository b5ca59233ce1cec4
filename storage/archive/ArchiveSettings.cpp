/*
 * Fills an ArchiveSettings from the first leg of a root path, read as an attribute map: three
 * numbers and a password, each looked up under the key the caller supplies.
 */
#include "storage/archive/ArchiveSettings.h"

#include <utility>

#include "attributes/AttributeHelpers.h"
#include "attributes/SyncErrors.h"

namespace qv {

HRESULT ReadArchiveSettings(ISyncRootPathAttribute* root, const ArchiveSettingKeys& keys,
                            ArchiveSettings& settings) {
  SyncPosition position{};
  // A null head position means there is no first leg to read and fails like an error.
  if (!root || Failed(root->GetHeadPosition(&position)) || !position)
    return ReportSyncErrorFormat(E_FAIL, nullptr, "%s::GetRootPathCharacteristics::getheadpos",
                                 keys.tag);
  ComPtr<ISyncAttributeMap> device;
  if (Failed(root->GetNext(&position, nullptr, device.Out())))
    return ReportSyncErrorFormat(E_FAIL, nullptr, "%s::GetRootPathCharacteristics::getrootpath",
                                 keys.tag);
  // Cleared before the null test, so a reused settings object drops its old password even when the
  // leg is null and the answer is S_OK.
  settings.password.clear();
  if (!device) return S_OK;
  const std::pair<const CID*, uint32_t*> numbers[] = {{&keys.encryption, &settings.encryption},
                                                      {&keys.level, &settings.level},
                                                      {&keys.method, &settings.method}};
  // A failing look-up ends the loop at once, so a failure at the method can leave encryption and
  // level already overwritten.
  for (const auto& [key, member] : numbers) {
    ComPtr<ISyncNumberAttribute> value;
    if (Failed(GetAttributeFromMap(device.Get(), *key, value))) return E_FAIL;
    uint64_t number = 0;
    if (value && Succeeded(value->Get(&number))) *member = static_cast<uint32_t>(number);
  }
  ComPtr<ISyncStringAttribute> password;
  if (Succeeded(GetAttributeFromMap(device.Get(), keys.password, password)) && password)
    GetStringAttributeText(password.Get(), settings.password);
  return S_OK;
}

}  // namespace qv
