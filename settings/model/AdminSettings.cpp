/*
 * Turns the administrator's policy texts into two bit masks. PostConstruct first sets the masks to
 * their unrestricted state, then reads three values from the store and feeds each word of them to
 * the matching Apply method. Words that are not recognised change nothing. Without a store or a
 * value, the unrestricted state remains.
 */
#include "settings/model/AdminSettings.h"

#include <string>
#include <vector>

#include "attributes/StorageKeywords.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/Text.h"
#include "settings/model/PolicyWords.h"
#include "settings/stores/ConfigDataMasters.h"

namespace {

// The bit is a position, not a mask: "show_log" with 2 sets the value 4.
struct HiddenMenuItem {
  std::string_view name;
  int bit;
};

constexpr HiddenMenuItem kHiddenMenuItems[] = {
    {"show_logo", 1},   {"show_log", 2},        {"show_log_file", 3}, {"show_toolbar", 4},
    {"change_skin", 5}, {"show_statistics", 6}, {"check_updates", 7}, {"open_homepage", 8},
};

// A registry text value: UTF-16LE, normally closed by a NUL.
std::u16string RegistryText(const std::vector<uint8_t>& bytes) {
  return qv::Utf16FromLittleEndian(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

void CAdminSettings::PostConstruct() {
  CStdFunc::PostConstruct();
  // -1 has all 64 bits set, so every kind is allowed. Both fields are set before the first early
  // return, so a failure leaves them defined.
  m_nAllowedDeviceKinds = -1;
  m_nHiddenMenuItems = 0;
  if (HasPendingError()) return;
  CTTPtr<CAdminConfigDataMaster> store(CreateObjectByClassKey(CAdminConfigDataMaster::ClassKey()));
  if (!store.Peek() || !store->InitConfigData(false)) return;
  // Inclusions must come before exclusions. If both name the kind with mask 4, this order gives 4
  // and then 0. The other way round, the inclusion would put the excluded bit back, giving -1
  // again, which is everything.
  const struct {
    const char* valueName;
    void (CAdminSettings::*apply)(std::u16string_view);
  } policies[] = {
      {"included_devices", &CAdminSettings::ApplyIncludedDevice},
      {"excluded_devices", &CAdminSettings::ApplyExcludedDevice},
      {"hidden_menu_items", &CAdminSettings::ApplyHiddenMenuItem},
  };
  for (const auto& policy : policies) {
    std::vector<uint8_t> value;
    if (!store->ReadConfigValue(policy.valueName, value)) continue;
    qv::ForEachPolicyWord(RegistryText(value),
                          [&](std::u16string_view word) { (this->*policy.apply)(word); });
  }
}

void CAdminSettings::ApplyIncludedDevice(std::u16string_view word) {
  const uint32_t mask = qv::GetStorageKindMaskByKeyword(word);
  // Without this return, an unknown word would turn the starting -1 into 0 and so forbid every
  // kind.
  if (mask == 0) return;
  // The first inclusion replaces the everything-allowed start.
  m_nAllowedDeviceKinds =
      m_nAllowedDeviceKinds == -1 ? int64_t{mask} : m_nAllowedDeviceKinds | mask;
}

void CAdminSettings::ApplyExcludedDevice(std::u16string_view word) {
  const uint32_t mask = qv::GetStorageKindMaskByKeyword(word);
  // The mask is widened before it is inverted, so the upper 32 bits survive. An unknown word has
  // mask 0, whose inverse keeps all bits.
  m_nAllowedDeviceKinds &= ~int64_t{mask};
}

void CAdminSettings::ApplyHiddenMenuItem(std::u16string_view word) {
  const std::string name = qv::Utf16ToUtf8(word);
  // The comparison is exact, including case. The 1 is shifted as a 64-bit value to match the
  // field.
  for (const HiddenMenuItem& item : kHiddenMenuItems)
    if (name == item.name) m_nHiddenMenuItems |= int64_t{1} << item.bit;
}
