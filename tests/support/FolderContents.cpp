/*
 * Walks a folder tree and keys each entry by its path relative to the root, reading files whole.
 */
#include "tests/support/FolderContents.h"

#include <filesystem>

#include "tests/support/Files.h"

namespace qv::test {

FolderContents ContentsOf(const std::string& folder,
                          const std::function<bool(const std::string& name)>& ignored) {
  namespace fs = std::filesystem;
  FolderContents contents;
  const fs::path root(folder);
  for (auto at = fs::recursive_directory_iterator(root); at != fs::recursive_directory_iterator();
       ++at) {
    // Skipped with its contents, but just at the top level.
    if (at.depth() == 0 && at->path().filename() == kStateFolder) {
      at.disable_recursion_pending();
      continue;
    }
    // Drops this entry alone; the walk still enters an ignored folder.
    if (ignored && ignored(at->path().filename().string())) continue;
    contents[fs::relative(at->path(), root).string()] =
        at->is_directory() ? std::string(kFolderEntry) : ReadFile(at->path().string());
  }
  return contents;
}

}  // namespace qv::test
