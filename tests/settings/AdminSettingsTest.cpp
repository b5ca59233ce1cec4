/*
 * Checks how a new CAdminSettings turns three text values under the HKLM policy key into two bit
 * masks. Each case writes its policy to scratch stores first and creates the object afterwards,
 * since the masks are compared straight after creation with no further call. Other tests cover a
 * missing key and an error that is already pending.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "framework/core/FuncPtr.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/Registry.h"
#include "settings/model/AdminSettings.h"
#include "tests/support/ScratchStores.h"

namespace qv {
namespace {

// All bits set, the mask when nothing narrows the device kinds.
constexpr int64_t kEverything = -1;

struct Policy {
  std::optional<std::string> included, excluded, hidden;
};

void WritePolicy(const Policy& policy) {
  RegKey key;
  ASSERT_EQ(key.Open(RegHive::LocalMachine, "Software\\Quelvar", RegOpenMode::ReadWrite), kRegOk);
  const std::pair<const char*, const std::optional<std::string>*> values[] = {
      {"included_devices", &policy.included},
      {"excluded_devices", &policy.excluded},
      {"hidden_menu_items", &policy.hidden}};
  for (const auto& [name, value] : values) {
    // An unset member leaves its value out of the key altogether, which differs from writing an
    // empty text.
    if (!*value) continue;
    ASSERT_EQ(key.SetString(name, **value), kRegOk);
  }
}

CTTPtr<CAdminSettings> NewAdminSettings() {
  return CTTPtr<CAdminSettings>(CreateObjectByClassKey(CAdminSettings::ClassKey()));
}

// The rows fix the parsing rules: exclusion beats inclusion, names match whole and by case, and
// unknown names count for nothing. "local;ftp" gives 0xE | 0x10 = 0x1E, while "ftp;;local" gives
// just 0x10, as names after an empty item are not taken.
TEST(AdminSettings, ThePolicyValuesNarrowTheStoragesAndHideMenuItems) {
  const struct {
    Policy policy;
    int64_t allowed;
    int64_t hidden;
  } cases[] = {
      {{}, kEverything, 0},
      {{"local", "local", {}}, 0, 0},
      {{{}, "ftp", {}}, ~int64_t{0x10}, 0},
      {{"local;ftp", "zip", {}}, 0x1E, 0},
      {{"ftp;;local", {}, {}}, 0x10, 0},
      {{"zip dav sftp;box", {}, {}}, 0x20400, 0},
      {{"Local;nothing", "FTP", {}}, kEverything, 0},
      {{"local", "ftp;cv", {}}, 0xE, 0},
      {{{}, {}, "show_log_file;check_updates"}, kEverything, 0x88},
      {{{}, {}, "show_logs"}, kEverything, 0},
      {{{}, {}, "Show_log"}, kEverything, 0},
      {{{}, {}, "show_logo; open_homepage;show_log"}, kEverything, 0x106},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy.included.value_or("-") + " / " + c.policy.excluded.value_or("-") + " / " +
                 c.policy.hidden.value_or("-"));
    // Fresh stores for each row, so that no value of the row before remains.
    test::ScratchStores scratch;
    WritePolicy(c.policy);
    ScopedErrorContext errors;
    CTTPtr<CAdminSettings> admin = NewAdminSettings();
    ASSERT_NE(admin.Peek(), nullptr);
    EXPECT_EQ(admin->m_nAllowedDeviceKinds, c.allowed);
    EXPECT_EQ(admin->m_nHiddenMenuItems, c.hidden);
    EXPECT_FALSE(errors.HasError());
  }
}

TEST(AdminSettings, WithoutAPolicyKeyEverythingIsAllowedAndNothingIsCreated) {
  test::ScratchStores scratch;
  ScopedErrorContext errors;
  CTTPtr<CAdminSettings> admin = NewAdminSettings();
  EXPECT_EQ(admin->m_nAllowedDeviceKinds, kEverything);
  EXPECT_EQ(admin->m_nHiddenMenuItems, 0);
  EXPECT_FALSE(errors.HasError());
  EXPECT_FALSE(std::filesystem::exists(scratch.Root() / "HKLM" / "Software"));
}

TEST(AdminSettings, APendingErrorLeavesThePolicyUnread) {
  test::ScratchStores scratch;
  WritePolicy({"ftp", {}, "show_log"});
  ScopedErrorContext errors;
  // The error must be pending before the object is created; the valid policy is then ignored.
  AddGeneralError("earlier failure");
  CTTPtr<CAdminSettings> admin = NewAdminSettings();
  EXPECT_EQ(admin->m_nAllowedDeviceKinds, kEverything);
  EXPECT_EQ(admin->m_nHiddenMenuItems, 0);
}

}  // namespace
}  // namespace qv
