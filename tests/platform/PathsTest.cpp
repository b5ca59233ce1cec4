/*
 * Table-driven checks of the path helpers. Each test walks an array of literal cases through one
 * or two functions and streams the input, or its size, into the failure message so that a failing
 * row can be found. The rows share no state, and they pin the results for empty strings, the root
 * and doubled separators.
 */
#include <gtest/gtest.h>

#include "platform/Paths.h"

namespace qv {

TEST(Paths, JoinPutsExactlyOneSeparatorBetween) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"}, {"/a/", "/b", "/a/b"},
      {"/", "b", "/b"},    {"", "b", "b"},       {"/a", "", "/a"},     {"a", "b/c", "a/b/c"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(Paths, SplitCutsAtTheLastSeparator) {
  struct Case {
    const char* path;
    const char* parent;
    const char* name;
  } cases[] = {
      {"/a/b", "/a", "b"}, {"/a/b/", "/a", "b"}, {"/a", "/", "a"},   {"a", "", "a"},
      {"a/b", "a", "b"},   {"/", "/", ""},       {"a//b", "a", "b"}, {"", "", ""},
  };
  for (const auto& c : cases) {
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.parent, c.parent) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

TEST(Paths, TrailingSeparators) {
  struct Case {
    const char* path;
    const char* without;
    const char* with;
  } cases[] = {
      {"/a/b", "/a/b", "/a/b/"},
      {"/a/b//", "/a/b", "/a/b//"},
      {"/", "/", "/"},
      {"", "", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithoutTrailingSeparator(c.path), c.without) << c.path;
    // The function edits its argument in place, so it works on a copy. It leaves "/a/b//" as it
    // is, while the call above strips both slashes.
    std::string path = c.path;
    AddTrailingSeparator(path);
    EXPECT_EQ(path, c.with) << c.path;
  }
}

TEST(Paths, CheckRefusesTooShortTooLongAndNulPaths) {
  // One slash and 32766 letters make 32767 units, the longest length accepted; one more gives
  // E_FAIL.
  const std::string longest = "/" + std::string(32766, 'x');
  struct Case {
    std::string path;
    HRESULT hr;
  } cases[] = {
      {"/", S_OK},
      {"/a", S_OK},
      {"/" + std::string(300, 'x'), S_OK},
      {longest, S_OK},
      {longest + "x", E_FAIL},
      {"a", E_FAIL},
      {"", E_FAIL},
      {std::string("/a\0/b", 5), E_INVALIDARG},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckPath(c.path), c.hr) << c.path.size();
  // Characters are counted in UTF-16 units: each of these takes two.
  std::string emoji;
  // 16384 pairs make 32768 units, one too many. Dropping one character's four UTF-8 bytes leaves
  // 32766.
  for (int i = 0; i < 16384; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_EQ(CheckPath(emoji), E_FAIL);
  EXPECT_EQ(CheckPath(emoji.substr(4)), S_OK);
}

}  // namespace qv
