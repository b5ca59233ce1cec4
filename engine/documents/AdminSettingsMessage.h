// The notice that the administrator's settings are in force and cannot be
// changed here.
#pragma once

namespace qv {

// Shows "msg_admin_settings" and answers true while the settings are
// administered; otherwise answers false and shows nothing.
bool ShowAdminSettingsMessage();

}  // namespace qv
