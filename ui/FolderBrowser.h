// The folder dialogs. The system folder picker is the page host's; until a
// page host has installed its dialog there is none, and no folder is ever
// chosen. Remote locations are browsed in the program's own dialog.
#pragma once

#include <functional>
#include <string>

#include "ui/Window.h"

class CPathBase;

namespace qv {

// Only folders of the file system may be chosen.
inline constexpr int kBrowseOnlyFolders = 1;
// Files are listed too and may be chosen.
inline constexpr int kBrowseIncludeFiles = 0x4000;

// Shows the dialog over `owner`, starting at `path`; true with `path` set to
// the chosen folder.
using FolderDialog = std::function<bool(WindowHandle owner, int flag, std::string& path)>;

// An empty dialog removes the installed one.
void InstallFolderDialog(FolderDialog dialog);

// The archive a pick of the ZIP picker names: a folder's path, or a file's
// path with its extension (if any) made "zip".
std::string ZipNameOfPick(const std::string& picked, bool isFolder);

}  // namespace qv

// Non-zero when the user chose a folder, `path` then holding it; an empty path
// starts at the user's home folder.
int BrowseForLocalFolder(qv::WindowHandle owner, int flag, std::string& path);

// The picker of a ZIP archive location: files included, starting at `text`.
// Non-zero when the user picked an existing file or folder other than the
// starting text; `text` then names the archive.
int BrowseForZipFile(qv::WindowHandle owner, std::string& text);

// The browse dialog of a location (`location` its storage, `folder` the
// folder inside it, or null), chosen by the storage's kind: the ZIP picker,
// the remote storages' own dialog, or the folder picker. `text` names what
// the picker starts at for a local folder (empty: the location's text).
// Non-zero when the user picked a location other than the starting one,
// `text` then holding it.
int CreateBrowseDialogForPath(qv::WindowHandle owner, CPathBase* location, CPathBase* folder,
                              std::string& text);
