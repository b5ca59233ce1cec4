/*
 * Tests for administered settings before it raises the error box, so a caller can take the answer
 * as its signal to stop.
 */
#include "engine/documents/AdminSettingsMessage.h"

#include "framework/core/CID.h"
#include "framework/errors/ErrorBox.h"
#include "framework/values/LocalizedText.h"
#include "settings/model/SettingsStateMaster.h"

namespace qv {

bool ShowAdminSettingsMessage() {
  if (!AreSettingsAdministrated()) return false;
  ErrorBoxRequest request;
  request.text = LocalizedText(CID("msg_admin_settings"));
  ShowErrorBox(request);
  return true;
}

}  // namespace qv
