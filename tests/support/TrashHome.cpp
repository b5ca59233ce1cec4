/*
 * Points HOME and XDG_DATA_HOME into one scratch folder for the whole test run, and lets go of
 * both variables before the folder they name.
 */
#include "tests/support/TrashHome.h"

#include <stdlib.h>

namespace qv::test {

void ScratchTrashHome::SetUp() {
  folder_ = std::make_unique<ScratchFolder>();
  home_ = std::make_unique<ScopedEnvironment>("HOME", folder_->Path());
  data_ = std::make_unique<ScopedEnvironment>("XDG_DATA_HOME", *folder_ / "data");
}

void ScratchTrashHome::TearDown() {
  data_.reset();
  home_.reset();
  folder_.reset();
}

std::string ScratchTrashHome::Home() { return getenv("HOME"); }

}  // namespace qv::test
