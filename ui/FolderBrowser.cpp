#include "ui/FolderBrowser.h"

#include "framework/errors/GeneralError.h"
#include "platform/PathKind.h"
#include "platform/UserFolders.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/LegKinds.h"
#include "ui/browse/SyncBrowseDialog.h"

namespace {

qv::FolderDialog& InstalledDialog() {
  static qv::FolderDialog dialog;
  return dialog;
}

// The storages the program's own dialog browses.
bool IsBrowsedRemotely(int32_t kind) {
  namespace leg = qv::leg;
  switch (kind) {
    case leg::kFTP: case leg::kSFTP: case leg::kAmazonS3: case leg::kTolbrane: case leg::kWebDAV:
    case leg::kGoogleDocs: case leg::kWindowsAzure: case leg::kSkyDrive: case leg::kDropbox:
    case leg::kBoxStorage: case leg::kCorvanelStorage:
      return true;
    default:
      return false;
  }
}

// The location with the folder inside it; null when it cannot be made.
CSPtr Joined(CPathBase* location, CPathBase* folder) {
  CSPtr made = CreateObjectByClassKey(CCombinedPath::ClassKey());
  auto* joined = static_cast<CCombinedPath*>(made.Get());
  if (!joined || !joined->AddRelativePathImpl(location, false) ||
      (folder && !joined->AddRelativePathImpl(folder, false)))
    return CSPtr();
  return made;
}

// The location's text with the folder inside it.
bool StartingText(CPathBase* location, CPathBase* folder, std::string& text) {
  const CSPtr joined = Joined(location, folder);
  if (!joined || !static_cast<CCombinedPath*>(joined.Get())->GetAsString(text)) {
    QV_GENERAL_ERROR("CreateBrowseDialogForPath");
    return false;
  }
  return true;
}

// Names on these storages differ by case; only the same text is no change.
int BrowseRemotely(qv::WindowHandle owner, CPathBase* location, CPathBase* folder,
                   const std::string& start, std::string& text) {
  CSyncBrowseDialog dialog(location, folder);
  const int ended = dialog.DoModal(owner);
  if (ended == qv::browse::kEndCancel) text.clear();
  if (ended != qv::browse::kEndOk) return 0;
  text = dialog.m_strSelection;
  return text != start ? 1 : 0;
}

}  // namespace

namespace qv {

void InstallFolderDialog(FolderDialog dialog) { InstalledDialog() = std::move(dialog); }

std::string ZipNameOfPick(const std::string& picked, bool isFolder) {
  std::string name = picked;
  if (isFolder) {
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
    return name + ".zip";
  }
  const size_t separator = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
    return name + ".zip";
  const std::string extension = name.substr(dot + 1);
  const bool zip = extension.size() == 3 && (extension[0] | 0x20) == 'z' && (extension[1] | 0x20) == 'i' &&
                   (extension[2] | 0x20) == 'p';
  return zip ? name : name.substr(0, dot + 1) + "zip";
}

}  // namespace qv

int BrowseForLocalFolder(qv::WindowHandle owner, int flag, std::string& path) {
  const qv::FolderDialog& dialog = InstalledDialog();
  if (!dialog) return 0;
  std::string folder = path;
  // Nothing chosen yet: the user's own folders are where one looks first,
  // not wherever the program was started from.
  if (folder.empty() && qv::Failed(qv::HomeFolder(folder))) folder = "/";
  if (!dialog(owner, flag, folder)) return 0;
  path = std::move(folder);
  return 1;
}

int BrowseForZipFile(qv::WindowHandle owner, std::string& text) {
  std::string picked = text;
  // Local paths differ by case: only the same text is the starting one.
  if (!BrowseForLocalFolder(owner, qv::kBrowseIncludeFiles, picked) || picked == text) return 0;
  const qv::PathKind kind = qv::KindOfPath(picked);
  if (kind != qv::PathKind::Folder && kind != qv::PathKind::File) return 0;
  text = qv::ZipNameOfPick(picked, kind == qv::PathKind::Folder);
  return 1;
}

int CreateBrowseDialogForPath(qv::WindowHandle owner, CPathBase* location, CPathBase* folder,
                              std::string& text) {
  std::string start;
  if (location && !StartingText(location, folder, start)) return 0;
  const int32_t kind = location ? GetPathDeviceKind(location) : 0;
  if (kind == qv::leg::kLocalArchive) {
    text = start;
    return BrowseForZipFile(owner, text);
  }
  if (kind == qv::leg::kWebDAV) {
    // A web server may serve WebDAV only below some folder, as "/dav/": the
    // session opens on the folder, which is the dialog's top.
    const CSPtr whole = Joined(location, folder);
    if (!whole) return 0;
    return BrowseRemotely(owner, static_cast<CPathBase*>(whole.Get()), nullptr, start, text);
  }
  if (IsBrowsedRemotely(kind)) return BrowseRemotely(owner, location, folder, start, text);
  if (text.empty()) text = start;
  const std::string from = text;
  std::string chosen = text;
  if (!BrowseForLocalFolder(owner, qv::kBrowseOnlyFolders, chosen) || chosen == from) return 0;
  text = std::move(chosen);
  return 1;
}
