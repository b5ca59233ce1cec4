// The local folder picker, drawn by the shim in the owner's page: the
// program lists the folder the page shows, the page answers with the folder
// to open next or the one chosen. Inside a member call the page cannot draw
// (it waits for the call), so it asks for the path in a prompt instead.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/DaValue.h"
#include "ui/FileNameDialog.h"
#include "ui/PageCaller.h"
#include "ui/Window.h"
#include "ui/bridge/ScriptCall.h"

namespace qv {

inline constexpr std::string_view kShimPickFolder = "__quelvarPickFolder";

// The entries of `folder` as the picker's JSON: [{"name":..,"folder":true},..],
// folders first, each kind by name; files only with `includeFiles`.
std::string FolderPickerListing(const std::string& folder, bool includeFiles);

// Runs the picker from `path`; true with `path` the chosen item.
bool PickFolderInPage(const PageCaller& call, int flags, std::string& path);

// Runs the picker with its name field from the user's home folder; true with
// `path` the chosen file. A chosen file to write that exists already is
// taken only when the user agrees to replace it.
bool PickFileNameInPage(const PageCaller& call, const FileNameRequest& request, std::string& path);

// Installs the picker as the folder dialog of BrowseForLocalFolder and as the
// file name dialog, drawn in the owner window's page of the installed page host.
void InstallPageFolderPicker();

}  // namespace qv
