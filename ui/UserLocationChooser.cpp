// The folder of a user location chosen in the folder dialog over the options
// window, and shown there.
#include "framework/core/Globals.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "settings/model/JobOptionActions.h"
#include "settings/options/OptionNode.h"
#include "ui/FolderBrowser.h"
#include "ui/OptionHandle.h"

namespace {

void ChooseUserLocation(COptionNode* folder) {
  const DaValue held = LookupGlobalObject(COptionHandle::ClassKey());
  auto* options = held.IsObject() && !held.GetPtr()->IsDestroyed()
                      ? dynamic_cast<COptionHandle*>(held.GetPtr())
                      : nullptr;
  if (!options) {
    QV_GENERAL_ERROR("CAssociationSettings::OnClick_user_policy_location_Button");
    return;
  }
  if (options->GetWindow() == qv::kNoWindow) return;
  std::string path = folder->ValueText();
  if (!BrowseForLocalFolder(options->GetWindow(), 0, path)) return;
  folder->SetValue(path);
  options->RefreshView(folder, DaValue(NewStringObject(path)));
}

const bool g_locationChooserInstalled = (qv::SetUserLocationChooser(ChooseUserLocation), true);

}  // namespace
