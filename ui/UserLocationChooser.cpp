// The folder of a user location chosen in the folder dialog over the options
// window, and shown there.
#include "framework/core/Globals.h"
#include "framework/errors/GeneralError.h"
#include "settings/model/JobOptionActions.h"
#include "settings/options/OptionNode.h"
#include "ui/FolderBrowser.h"
#include "ui/options/OptionHandle.h"

namespace {

void ChooseUserLocation(COptionNode* folder) {
  COptionHandle* options = COptionHandle::Open();
  if (!options) {
    QV_GENERAL_ERROR("CAssociationSettings::OnClick_user_policy_location_Button");
    return;
  }
  if (options->GetWindow() == qv::kNoWindow) return;
  std::string path = folder->ValueText();
  if (!BrowseForLocalFolder(options->GetWindow(), 0, path)) return;
  folder->SetValue(path);
  options->RefreshView(folder, 0);
}

const bool g_locationChooserInstalled = (qv::SetUserLocationChooser(ChooseUserLocation), true);

}  // namespace
