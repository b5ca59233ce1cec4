/*
 * Holds one file-name dialog for the whole process, passes requests on to it, and completes names
 * that lack an extension.
 */
#include "ui/FileNameDialog.h"

#include <utility>

namespace qv {
namespace {

FileNameDialog& InstalledFileNameDialog() {
  static FileNameDialog dialog;
  return dialog;
}

}  // namespace

void InstallFileNameDialog(FileNameDialog dialog) { InstalledFileNameDialog() = std::move(dialog); }

bool AskFileNameInDialog(WindowHandle owner, const FileNameRequest& request, std::string& path) {
  const FileNameDialog& dialog = InstalledFileNameDialog();
  // With no dialog installed the answer is false and the path stays untouched.
  return dialog && dialog(owner, request, path);
}

std::string WithDefaultExtension(std::string_view path, std::string_view extension) {
  const size_t nameStart = path.find_last_of('/') + 1;  // 0 without a slash
  // A leading dot names a hidden file, not an extension.
  const size_t dot = path.find_last_of('.');
  // In "/a.b/c" the dot at 2 lies before the name at 5, so the extension is added. It must bring
  // its own dot.
  const bool hasExtension = dot != std::string_view::npos && dot > nameStart;
  std::string named(path);
  if (!hasExtension) named += extension;
  return named;
}

}  // namespace qv
