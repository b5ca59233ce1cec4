// A test whose secret key file lies in a scratch folder, named through the
// environment while the test runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {

class ScratchKeyFile : public ::testing::Test {
 protected:
  ScratchKeyFile() : keyFile_("QUELVAR_SECRET_KEY_FILE", folder_ / "user.key") {}

  // Later seals and opens use this file of the scratch folder.
  std::string UseKeyFile(const std::string& name) {
    const std::string path = folder_ / name;
    keyFile_.Set(path);
    return path;
  }

 private:
  ScratchFolder folder_;
  ScopedEnvironment keyFile_;
};

}  // namespace qv::test
