// The folder dialog. The page host draws it; until a page host has installed
// its dialog there is none, and no folder is ever chosen.
#pragma once

#include <functional>
#include <string>

#include "ui/Window.h"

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
