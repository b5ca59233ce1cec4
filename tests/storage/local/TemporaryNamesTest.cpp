// A copy's temporary takes a name no file in the folder has: a drawn name
// that is taken gives way to the next draw.
#include "storage/local/TemporaryNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

namespace {

using qv::test::ScratchFolder;

// Hands out the given digits in turn, then the last again.
auto Draws(std::vector<std::string> digits) {
  return [digits, next = size_t{0}]() mutable {
    return digits[std::min(next++, digits.size() - 1)];
  };
}

TEST(TemporaryNames, ATakenNameGivesWayToTheNextDraw) {
  const ScratchFolder folder;
  std::ofstream(folder.Path() + "/0A1B2C3D.tmp") << "another copy's";
  EXPECT_EQ(qv::FreeTemporaryName(folder.Path(), Draws({"0A1B2C3D", "4E5F6A7B"})),
            folder.Path() + "/4E5F6A7B.tmp");
  EXPECT_EQ(qv::FreeTemporaryName(folder.Path(), Draws({"4E5F6A7B"})),
            folder.Path() + "/4E5F6A7B.tmp");
}

TEST(TemporaryNames, AFolderWhereEveryDrawIsTakenGivesNoName) {
  const ScratchFolder folder;
  std::ofstream(folder.Path() + "/0A1B2C3D.tmp") << "another copy's";
  EXPECT_EQ(qv::FreeTemporaryName(folder.Path(), Draws({"0A1B2C3D"})), "");
}

TEST(TemporaryNames, TheDigitsAreEightUpperCaseHexadecimals) {
  const std::string digits = qv::NewGuidDigits();
  ASSERT_EQ(digits.size(), 8u);
  EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << digits;
}

}  // namespace
