// A scratch folder for the secret key file, named through the environment for
// the duration of a test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

class ScratchKeyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quelvar-keys-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Folder = pattern;
    UseKeyFile("user.key");
  }
  void TearDown() override {
    unsetenv("QUELVAR_SECRET_KEY_FILE");
    std::filesystem::remove_all(m_Folder);
  }
  // Later seals and opens use this file of the scratch folder.
  std::string UseKeyFile(const std::string& name) {
    const std::string path = m_Folder + "/" + name;
    setenv("QUELVAR_SECRET_KEY_FILE", path.c_str(), 1);
    return path;
  }

  std::string m_Folder;
};
