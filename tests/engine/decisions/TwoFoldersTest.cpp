// Synchronisations of two real folders L and R, each the whole job run as
// the user starts it: a first run makes R like L, the test changes the
// folders, a second run decides and carries the changes. The folders are
// then compared byte for byte, and the versions the run kept are checked.
// Conflict, deletion and difference rules are "ignore" unless a case says.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/operations/OperationErrorRules.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/support/FolderRun.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Comparing with this empty list, rather than testing for emptiness, makes a failure print the
// differences found.
std::vector<std::string> Alike() { return {}; }

// The lines of the run that tell of a warning about the item.
size_t WarningsAbout(const FolderRun& run, const std::string& name) {
  size_t count = 0;
  // A line counts once, and the match is by plain substring, so a line about d/a.txt also counts
  // for a.txt.
  for (const std::string& line : run.Lines())
    if (line.find("warning") != std::string::npos && line.find(name) != std::string::npos) ++count;
  return count;
}

// Rows are initialised by position, so fields left out at the end take their defaults.
struct Row {
  const char* name;
  FolderContents base;  // in L; the first run copies it to R
  std::function<void(FolderRun&)> change;
  FolderContents left, right;  // after the second run
  // Empty is a demand, not a gap: the run must then have kept no versions in that folder.
  FolderContents versionsL = {}, versionsR = {};
  // Null skips the count; it does not demand that no warning came.
  const char* warnedItem = nullptr;  // a conflict's item, warned of once
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in Row's namespace.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"NewInL",
     {{"kept.txt", "k"}},
     [](FolderRun& run) {
       Put(run.L(), {{"new.txt", "fresh"}, {"d", kFolderEntry}, {"d/in.txt", "inner"}}, -60);
     },
     {{"kept.txt", "k"}, {"new.txt", "fresh"}, {"d", kFolderEntry}, {"d/in.txt", "inner"}},
     {{"kept.txt", "k"}, {"new.txt", "fresh"}, {"d", kFolderEntry}, {"d/in.txt", "inner"}}},
    {"ChangedInLOnlyWithAnOlderTime",
     {{"a.txt", "one"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       // Both texts have three bytes, so size cannot reveal the change. R has no change of its
       // own, so L's file goes across despite its time, and R's old text becomes a version.
       Put(run.L(), {{"a.txt", "two"}}, 3 * kBaseTime);
     },
     {{"a.txt", "two"}, {"b.txt", "b"}},
     {{"a.txt", "two"}, {"b.txt", "b"}},
     {},
     {{"a.txt", "one"}}},
    {"ChangedOnBothSidesTheLaterTimeWins",
     {{"a.txt", "base"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       // The later time is the greater one: -60 beats -600, so R's text goes to L and the
       // overwritten edit is kept in L.
       Put(run.L(), {{"a.txt", "left edit"}}, -600);
       Put(run.R(), {{"a.txt", "right"}}, -60);
     },
     {{"a.txt", "right"}, {"b.txt", "b"}},
     {{"a.txt", "right"}, {"b.txt", "b"}},
     {{"a.txt", "left edit"}},
     {},
     "a.txt"},
    {"ChangedOnBothSidesToOneSizeASecondApartIsAConflict",
     {{"a.txt", "base"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       // Size and nearly the time agree, yet the contents differ, so the files must not pass for
       // alike. R wins by one second, -99 against -100.
       Put(run.L(), {{"a.txt", "LLLL"}}, -100);
       Put(run.R(), {{"a.txt", "RRRR"}}, -99);
     },
     {{"a.txt", "RRRR"}, {"b.txt", "b"}},
     {{"a.txt", "RRRR"}, {"b.txt", "b"}},
     {{"a.txt", "LLLL"}},
     {},
     "a.txt"},
    {"ChangedOnBothSidesToOneSizeAndOneOldTimeIsAConflict",
     {{"a.txt", "base"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       // No side is later here, and the tie goes to L.
       Put(run.L(), {{"a.txt", "LLLL"}}, 50 * kBaseTime);
       Put(run.R(), {{"a.txt", "RRRR"}}, 50 * kBaseTime);
     },
     {{"a.txt", "LLLL"}, {"b.txt", "b"}},
     {{"a.txt", "LLLL"}, {"b.txt", "b"}},
     {},
     {{"a.txt", "RRRR"}},
     "a.txt"},
    {"ChangedInRToTheSameSizeASecondAfterTheRunsTime",
     {{"a.txt", "v0"}, {"b.txt", "b"}},
     [](FolderRun& run) { Put(run.R(), {{"a.txt", "v1"}}, kBaseTime + 1); },
     {{"a.txt", "v1"}, {"b.txt", "b"}},
     {{"a.txt", "v1"}, {"b.txt", "b"}},
     {{"a.txt", "v0"}}},
    {"ReplacedInRThroughATemporaryWithTheSameSizeAndTime",
     {{"a.txt", "v0"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       // v1 has the length and the time of v0, so neither can reveal the change.
       Put(run.R(), {{"a.txt.tmp", "v1"}}, kBaseTime);
       // The rename replaces a.txt, putting a different file under the known name, which the
       // second run must notice.
       fs::rename(run.R("a.txt.tmp"), run.R("a.txt"));
     },
     {{"a.txt", "v1"}, {"b.txt", "b"}},
     {{"a.txt", "v1"}, {"b.txt", "b"}},
     {{"a.txt", "v0"}}},
    {"ChangedInLAndItsTimeSetBack",
     {{"a.txt", "v0"}, {"b.txt", "b"}},
     [](FolderRun& run) { Put(run.L(), {{"a.txt", "v1"}}, kBaseTime); },
     {{"a.txt", "v1"}, {"b.txt", "b"}},
     {{"a.txt", "v1"}, {"b.txt", "b"}},
     {},
     {{"a.txt", "v0"}}},
    {"DeletedInLUnchangedInR",
     {{"a.txt", "gone"}, {"b.txt", "b"}},
     [](FolderRun& run) { fs::remove(run.L("a.txt")); },
     {{"b.txt", "b"}},
     {{"b.txt", "b"}},
     {},
     {{"a.txt", "gone"}}},
    {"DeletedInLChangedInRComesBack",
     {{"a.txt", "base"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       // A change outweighs a deletion. The second run overwrites nothing, so no versions are
       // expected.
       fs::remove(run.L("a.txt"));
       Put(run.R(), {{"a.txt", "changed in R"}}, -60);
     },
     {{"a.txt", "changed in R"}, {"b.txt", "b"}},
     {{"a.txt", "changed in R"}, {"b.txt", "b"}}},
    {"FolderDeletedInLWithAFileChangedInR",
     {{"d", kFolderEntry}, {"d/x.txt", "x"}, {"d/y.txt", "y"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       // The deletion holds for the unchanged d/x.txt, which becomes a version in R, but the
       // changed d/y.txt returns to L and brings its folder back.
       fs::remove_all(run.L("d"));
       Put(run.R(), {{"d/y.txt", "y changed"}}, -60);
     },
     {{"d", kFolderEntry}, {"d/y.txt", "y changed"}, {"b.txt", "b"}},
     {{"d", kFolderEntry}, {"d/y.txt", "y changed"}, {"b.txt", "b"}},
     {},
     {{"d/x.txt", "x"}}},
    {"RenamedInL",
     {{"a.txt", "A"}, {"d", kFolderEntry}, {"d/x.txt", "X"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       // In R a rename ends like a deletion plus a new item, so the files under the old names
       // appear among the versions.
       fs::rename(run.L("a.txt"), run.L("renamed.txt"));
       fs::rename(run.L("d"), run.L("e"));
     },
     {{"renamed.txt", "A"}, {"e", kFolderEntry}, {"e/x.txt", "X"}, {"b.txt", "b"}},
     {{"renamed.txt", "A"}, {"e", kFolderEntry}, {"e/x.txt", "X"}, {"b.txt", "b"}},
     {},
     {{"a.txt", "A"}, {"d/x.txt", "X"}}},
    {"TouchedOnlyInL",
     {{"a.txt", "same"}, {"b.txt", "b"}},
     [](FolderRun& run) { SetFileTime(run.L("a.txt"), -60); },
     {{"a.txt", "same"}, {"b.txt", "b"}},
     {{"a.txt", "same"}, {"b.txt", "b"}},
     {},
     {{"a.txt", "same"}}},
    {"TouchedOnBothSidesIsAConflict",
     {{"a.txt", "same"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       // Equal contents do not settle it: two new times that differ make a conflict, and the
       // loser's identical copy is still kept.
       SetFileTime(run.L("a.txt"), -600);
       SetFileTime(run.R("a.txt"), -60);
     },
     {{"a.txt", "same"}, {"b.txt", "b"}},
     {{"a.txt", "same"}, {"b.txt", "b"}},
     {{"a.txt", "same"}},
     {},
     "a.txt"},
    // A change of kind goes across like any other change: the other side's
    // old kind is kept as a version, a folder with what it held.
    {"FileReplacedByAFolderInL",
     {{"d", "a file"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       // The file goes first, since a file and a folder cannot share one name.
       fs::remove(run.L("d"));
       Put(run.L(), {{"d", kFolderEntry}, {"d/y.txt", "y"}}, -60);
     },
     {{"d", kFolderEntry}, {"d/y.txt", "y"}, {"b.txt", "b"}},
     {{"d", kFolderEntry}, {"d/y.txt", "y"}, {"b.txt", "b"}},
     {},
     {{"d", "a file"}}},
    {"FolderReplacedByAFileInR",
     {{"d", kFolderEntry}, {"d/x.txt", "x"}, {"d/y.txt", "y"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       fs::remove_all(run.R("d"));
       Put(run.R(), {{"d", "now a file"}}, -60);
     },
     {{"d", "now a file"}, {"b.txt", "b"}},
     {{"d", "now a file"}, {"b.txt", "b"}},
     {{"d/x.txt", "x"}, {"d/y.txt", "y"}}},
    // The changed file keeps its folder; the file that took the folder's
    // name is kept as a version.
    {"FolderReplacedByAFileInLWhileAFileInItChangedInR",
     {{"d", kFolderEntry}, {"d/x.txt", "x"}, {"d/y.txt", "y"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       fs::remove_all(run.L("d"));
       // d cannot be a file and a folder at once. Keeping R's changed d/y.txt therefore displaces
       // L's file, while the unchanged d/x.txt follows its deletion in L.
       Put(run.L(), {{"d", "now a file"}}, -600);
       Put(run.R(), {{"d/y.txt", "y changed in R"}}, -60);
     },
     {{"d", kFolderEntry}, {"d/y.txt", "y changed in R"}, {"b.txt", "b"}},
     {{"d", kFolderEntry}, {"d/y.txt", "y changed in R"}, {"b.txt", "b"}},
     {{"d", "now a file"}},
     {{"d/x.txt", "x"}},
     "d/y.txt"},
    {"FileReplacedByAFolderInLWhileChangedInR",
     {{"d", "a file"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       fs::remove(run.L("d"));
       // The folder wins although R's file is later, -60 against -600; here the time does not
       // decide.
       Put(run.L(), {{"d", kFolderEntry}, {"d/y.txt", "y"}}, -600);
       Put(run.R(), {{"d", "changed in R"}}, -60);
     },
     {{"d", kFolderEntry}, {"d/y.txt", "y"}, {"b.txt", "b"}},
     {{"d", kFolderEntry}, {"d/y.txt", "y"}, {"b.txt", "b"}},
     {},
     {{"d", "changed in R"}}},
    {"FileReplacedByFoldersOnBothSides",
     {{"d", "a file"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       fs::remove(run.L("d"));
       fs::remove(run.R("d"));
       // Folders of one name do not compete: their contents are merged and no versions arise.
       Put(run.L(), {{"d", kFolderEntry}, {"d/y.txt", "y"}}, -600);
       Put(run.R(), {{"d", kFolderEntry}, {"d/z.txt", "z"}}, -60);
     },
     {{"d", kFolderEntry}, {"d/y.txt", "y"}, {"d/z.txt", "z"}, {"b.txt", "b"}},
     {{"d", kFolderEntry}, {"d/y.txt", "y"}, {"d/z.txt", "z"}, {"b.txt", "b"}}},
    {"FolderReplacedByFilesOnBothSidesTheLaterWins",
     {{"d", kFolderEntry}, {"d/x.txt", "x"}, {"b.txt", "b"}},
     [](FolderRun& run) {
       fs::remove_all(run.L("d"));
       fs::remove_all(run.R("d"));
       Put(run.L(), {{"d", "left file"}}, -600);
       Put(run.R(), {{"d", "the right's file"}}, -60);
     },
     {{"d", "the right's file"}, {"b.txt", "b"}},
     {{"d", "the right's file"}, {"b.txt", "b"}},
     {{"d", "left file"}},
     {},
     "d"},
    {"TouchedWithinTwoSecondsDoesNothing",
     {{"a.txt", "same"}, {"b.txt", "b"}},
     [](FolderRun& run) { SetFileTime(run.L("a.txt"), kBaseTime + 1); },
     {{"a.txt", "same"}, {"b.txt", "b"}},
     {{"a.txt", "same"}, {"b.txt", "b"}}},
};

class TwoFolderRows : public testing::TestWithParam<Row> {
 protected:
  // Ignoring a warning spares the question, not the report: rows with a warnedItem still expect
  // its line.
  TwoFolderRows() {
    m_Run.IgnoreWarnings();
    m_Run.UseDefaultFilters();
  }
  // Members are built in this order and destroyed in reverse, so texts and error context outlive
  // the run.
  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  FolderRun m_Run;
};

TEST_P(TwoFolderRows, TheSecondRunCarriesTheChanges) {
  const Row& row = GetParam();
  Put(m_Run.L(), row.base, kBaseTime);
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  // The change below means something only if both folders were alike before it, hence an assertion
  // that ends the test.
  ASSERT_EQ(Differences(m_Run.L(), m_Run.R()), Alike()) << m_Run.AllLines();

  row.change(m_Run);
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  // Whole folders are compared, so a stray item fails the row too.
  EXPECT_EQ(ContentsOf(m_Run.L()), row.left) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.R()), row.right) << m_Run.AllLines();
  EXPECT_EQ(VersionsIn(m_Run.L()), row.versionsL);
  EXPECT_EQ(VersionsIn(m_Run.R()), row.versionsR);
  if (row.warnedItem) {
    EXPECT_EQ(WarningsAbout(m_Run, row.warnedItem), 1u) << m_Run.AllLines();
  }
  // Even a conflict row has to end without asking.
  EXPECT_TRUE(m_Run.Questions().empty());
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());

  // Nothing is left to do: a third run changes nothing.
  const FolderContents left = ContentsOf(m_Run.L()), right = ContentsOf(m_Run.R());
  // Had the second run recorded its own copies wrongly, they would look like new changes now.
  // Versions are not compared again.
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.L()), left) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.R()), right) << m_Run.AllLines();
}

// Each name becomes part of a test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Changes, TwoFolderRows, testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qv::test
