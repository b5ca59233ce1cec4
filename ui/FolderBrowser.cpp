#include "ui/FolderBrowser.h"

#include <filesystem>
#include <system_error>

namespace {

qv::FolderDialog& InstalledDialog() {
  static qv::FolderDialog dialog;
  return dialog;
}

}  // namespace

namespace qv {

void InstallFolderDialog(FolderDialog dialog) { InstalledDialog() = std::move(dialog); }

}  // namespace qv

int BrowseForLocalFolder(qv::WindowHandle owner, int flag, std::string& path) {
  const qv::FolderDialog& dialog = InstalledDialog();
  if (!dialog) return 0;
  std::string folder = path;
  if (folder.empty()) {
    std::error_code error;
    folder = std::filesystem::current_path(error).string();
  }
  if (!dialog(owner, flag, folder)) return 0;
  path = std::move(folder);
  return 1;
}

int CreateBrowseDialogForPath(qv::WindowHandle owner, CPathBase*, CPathBase*, std::string& text) {
  std::string chosen = text;
  if (!BrowseForLocalFolder(owner, 0, chosen) || chosen == text) return 0;
  text = std::move(chosen);
  return 1;
}
