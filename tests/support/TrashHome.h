// GIO reads the home and data folders once per process, so a test binary that
// trashes files registers this to put a scratch home in place before any test
// runs: testing::AddGlobalTestEnvironment(new qv::test::ScratchTrashHome).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {

class ScratchTrashHome : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  static std::string Home();
  static std::string TrashFolder() { return Home() + "/data/Trash"; }

 private:
  std::unique_ptr<ScratchFolder> folder_;
  std::unique_ptr<ScopedEnvironment> home_, data_;
};

}  // namespace qv::test
