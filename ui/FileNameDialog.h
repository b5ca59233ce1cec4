// The dialog in which the user names a file to read or to write. The page
// host installs its picker; until then there is none, and no file is ever
// chosen.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/Window.h"

namespace qv {

struct FileNameRequest {
  bool save = false;          // a file to write: replacing one is asked first
  std::string initialName;    // what the name field holds at first
  std::string extension;      // given to a chosen name that has none, dot included
};

// Shows the dialog over `owner`; true with `path` the chosen file's full path.
using FileNameDialog =
    std::function<bool(WindowHandle owner, const FileNameRequest& request, std::string& path)>;

// An empty dialog removes the installed one.
void InstallFileNameDialog(FileNameDialog dialog);

bool AskFileNameInDialog(WindowHandle owner, const FileNameRequest& request, std::string& path);

// The name with the extension when its last name has none.
std::string WithDefaultExtension(std::string_view path, std::string_view extension);

}  // namespace qv
