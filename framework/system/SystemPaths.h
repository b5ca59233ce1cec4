// Path checks and folder operations. Results are HRESULTs: 0 for success.
#pragma once

#include <string>
#include <string_view>

#include "platform/Com.h"

// Copies a path that every file operation accepts: fewer than 2 characters
// (the root "/" aside) or more than 32767 fail with E_FAIL, a NUL character
// with E_INVALIDARG. Linux needs no long-path prefix.
qv::HRESULT MakeLongPath(std::string_view path, std::string& out);

// Creates one folder and checks that it then exists.
qv::HRESULT CreateFolder(std::string_view path);

// Succeeds at once when the folder exists; otherwise creates it together with
// its missing parents. The root is never created.
qv::HRESULT CreateFolderWithParents(std::string_view path);

// Creates, with parents, the part of the path before the last separator;
// nothing happens when there is none or it is the first character.
qv::HRESULT CreateParentFolder(char separator, std::string_view path);

// Gives the owner write permission. A missing path, or one that cannot be
// examined for lack of access, counts as success.
qv::HRESULT ClearReadOnlyAttribute(std::string_view path);

// The mount point of the file system that holds the application's base folder.
qv::HRESULT GetAppDriveRoot(std::string& root);
