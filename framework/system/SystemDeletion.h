// Deleting files and folders, permanently or to the trash. Results are
// HRESULTs: 0 for success.
#pragma once

#include <string_view>

#include "platform/Com.h"

// Deletes a file, a link or a folder with everything in it. A missing path
// counts as success. A link inside the tree is removed itself, never followed;
// the first failure stops the walk and is answered.
qv::HRESULT DeleteFolderTree(std::string_view path);

// Moves a file or folder to the user's trash (a trailing "/" is ignored); a
// missing path counts as success. When the trash cannot take it, the item
// stays where it is and the failure is answered: it is never deleted instead.
qv::HRESULT ShellFileOperation(std::string_view path);

// Delete one file or one empty folder; false on failure, with the failure in hr.
bool DeleteFileHr(std::string_view path, qv::HRESULT& hr);
bool RemoveDirectoryHr(std::string_view path, qv::HRESULT& hr);
