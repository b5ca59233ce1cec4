/*
 * Passes each deletion straight to the platform layer; the two functions with an hr parameter also
 * reduce the result to a bool, true for S_OK alone.
 */
#include "framework/system/SystemDeletion.h"

#include "platform/FileOps.h"
#include "platform/Trash.h"

qv::HRESULT DeleteFolderTree(std::string_view path) { return qv::DeleteTree(path); }

qv::HRESULT ShellFileOperation(std::string_view path) { return qv::MoveToTrash(path); }

bool DeleteFileHr(std::string_view path, qv::HRESULT& hr) {
  hr = qv::RemoveFile(path);
  return hr == qv::S_OK;
}

bool RemoveDirectoryHr(std::string_view path, qv::HRESULT& hr) {
  hr = qv::RemoveEmptyFolder(path);
  return hr == qv::S_OK;
}
