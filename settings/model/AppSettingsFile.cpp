#include "settings/model/AppSettingsFile.h"

#include "framework/errors/ErrorReporting.h"
#include "platform/Paths.h"
#include "platform/UserFolders.h"
#include "settings/documents/FileReaderWriter.h"
#include "settings/documents/SettingsFile.h"
#include "settings/documents/SettingsFormat.h"
#include "settings/documents/XMLFiles.h"

namespace qv {
namespace {

bool HasNoChildren(COptionNode* node) {
  const CUnivList* children = node ? node->GetChildList() : nullptr;
  return node && (!children || children->GetCount() == 0);
}

}  // namespace

HRESULT AppSettingsFilePath(std::string& path) {
  std::string folder;
  const HRESULT hr = UserDataFolder(folder);
  if (hr == S_OK) path = JoinPath(folder, kAppSettingsFileName);
  return hr;
}

bool LoadAppSettingsFile(CAppSettings& settings, const std::string& path) {
  DaValue loaded;
  {
    // What went wrong is shown to the user; the settings go on from their defaults.
    const ScopedReportingContext reading;
    if (LoadOwnFile(path, loaded) && !dynamic_cast<CAppSettings*>(loaded.GetPtr())) {
      AddWrongFormatError("the file holds no application settings");
      SetDamagedFileAside(path);
    }
    if (HasPendingError()) loaded.SetNull();
  }
  auto* read = dynamic_cast<CAppSettings*>(loaded.GetPtr());
  if (!read) {
    settings.SetDefaultToolbarCollection();
    return false;
  }
  settings.CopyOptionsFrom(read);
  if (HasNoChildren(settings.ToolbarCollection.Peek()) &&
      HasNoChildren(read->ToolbarCollection.Peek()))
    settings.SetDefaultToolbarCollection();
  return true;
}

bool SaveAppSettingsFile(CAppSettings& settings, const std::string& path) {
  const std::string folder = SplitPath(path).parent;
  if (const HRESULT hr = folder.empty() ? S_OK : CreateFolderWithParents(folder); hr != S_OK) {
    ReportFileWriteFailure(path, static_cast<uint32_t>(hr));
    return false;
  }
  return SaveObjectToXmlFile(&settings, path);
}

}  // namespace qv
