// The folder dialog. The page host draws it; until a page host has installed
// its dialog there is none, and no folder is ever chosen.
#pragma once

#include <functional>
#include <string>

#include "ui/Window.h"

class CPathBase;

namespace qv {

// Shows the dialog over `owner`, starting at `path`; true with `path` set to
// the chosen folder.
using FolderDialog = std::function<bool(WindowHandle owner, int flag, std::string& path)>;

// An empty dialog removes the installed one.
void InstallFolderDialog(FolderDialog dialog);

}  // namespace qv

// Non-zero when the user chose a folder, `path` then holding it; an empty path
// starts at the current folder.
int BrowseForLocalFolder(qv::WindowHandle owner, int flag, std::string& path);

// The folder browse dialog of a job's folder. Until the location wizards'
// dialog is built it is the local folder picker, starting at `text` (the
// folder's local path, or nothing); the storage's location and the folder's
// path inside it are what that dialog will browse. Non-zero when the user
// chose a folder other than the starting one, `text` then holding it.
int CreateBrowseDialogForPath(qv::WindowHandle owner, CPathBase* location, CPathBase* folder,
                              std::string& text);
