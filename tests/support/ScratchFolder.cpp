/*
 * Makes a uniquely named folder and deletes it with its contents. If it cannot be made, the test
 * fails and Path() stays empty.
 */
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace qv::test {

ScratchFolder::ScratchFolder() {
  // mkdtemp writes the name it chose over the six X's, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "quelvar-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr)
    path_ = pattern;
  else
    ADD_FAILURE() << "no scratch folder could be made in " << pattern;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // A test may leave folders it made unreadable or unwritable; open them so
  // everything inside can go.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Links are left out, since permissions would change their targets, perhaps outside the
    // folder. The iterator enters a folder only at the next increment, after its rights are
    // widened.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::vector<std::string> ScratchFolder::Names() const {
  std::vector<std::string> names;
  std::error_code ignored;
  // An unreadable or missing folder gives an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
    names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace qv::test
