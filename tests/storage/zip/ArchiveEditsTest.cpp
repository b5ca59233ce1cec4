/*
 * Checks how edits to a list read from an archive are answered and staged, without writing an
 * archive back. The fixture packs a small tree with the zip tool and reads it into a list, which
 * some tests inspect or edit directly. The larger part is a table: each case reads the same
 * archive into a list of its own, runs its edits in order and compares the records with the base
 * records, less those gone and plus those added. Records are paths with a slash after folders and
 * a mark for the state: ~ implied, + new or replaced content, > moved, - deleted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/zip/ArchiveObject.h"
#include "tests/storage/zip/ZipTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::Records;
using test::SortedRecords;

// The base archive, made by the zip tool from these names in this order: only
// the folders named here get entries of their own, so "imp" and "imp/deep"
// are implied.
const std::vector<std::string> kBaseNames = {"a.txt",     "dir/",          "dir/b.txt",
                                             "dir/sub/",  "dir/sub/c.txt", "Dir/",
                                             "Dir/x.txt", "empty/",        "imp/deep/f.txt"};

// The nine archive entries and the two implied folders, in the byte order std::sort gives:
// capitals come before small letters, and "imp/ ~" before "imp/deep/ ~" because a space sorts
// before a letter.
const std::vector<std::string> kBaseRecords = {
    "Dir/",          "Dir/x.txt", "a.txt",  "dir/",        "dir/b.txt",     "dir/sub/",
    "dir/sub/c.txt", "empty/",    "imp/ ~", "imp/deep/ ~", "imp/deep/f.txt"};

class ArchiveEdits : public ::testing::Test {
 protected:
  // Both dir and Dir are made, so the scratch folder has to be on a file system that tells case
  // apart.
  void SetUp() override {
    test::WriteTree(folder_.Path(), {{"a.txt", "a"},
                                     {"dir/b.txt", "b"},
                                     {"dir/sub/c.txt", "c"},
                                     {"Dir/x.txt", "x"},
                                     {"imp/deep/f.txt", "f"}});
    // WriteTree makes folders just as parents of files, so an empty one must be made here.
    std::filesystem::create_directory(folder_ / "empty");
    // The names are passed one by one, without recursion, which fixes the order of the entries and
    // keeps imp and imp/deep from getting their own.
    std::vector<std::string> arguments = {"zip", "-q", "base.zip"};
    arguments.insert(arguments.end(), kBaseNames.begin(), kBaseNames.end());
    const test::ToolRun made = test::RunTool(folder_.Path(), arguments);
    ASSERT_EQ(made.status, 0) << made.output;
    handler_ = test::NewHandler();
    ASSERT_EQ(list_.ReadArchive(handler_, folder_ / "base.zip"), S_OK);
  }

  test::ScratchFolder folder_;
  ZipArchiveHandler handler_;
  CArchiveObject list_;
};

TEST_F(ArchiveEdits, ReadListsImpliedFoldersAndChildrenInReverseArchiveOrder) {
  EXPECT_EQ(SortedRecords(list_), kBaseRecords);
  // Children come last filed first: for a read archive, in reverse archive order.
  EXPECT_EQ(Records(list_),
            (std::vector<std::string>{"imp/ ~", "imp/deep/ ~", "imp/deep/f.txt", "empty/", "Dir/",
                                      "Dir/x.txt", "dir/", "dir/sub/", "dir/sub/c.txt", "dir/b.txt",
                                      "a.txt"}));
  // Counted from 0 in kBaseNames: a.txt is 0, dir/ 1, dir/b.txt 2, dir/sub/ 3 and this file 4.
  EXPECT_EQ(list_.Find("dir/sub/c.txt")->ArchiveIndex(), 4);
  // An implied folder has no entry in the archive, so its index is -1.
  EXPECT_EQ(list_.Find("imp")->ArchiveIndex(), -1);
  EXPECT_EQ(list_.Find("dir/sub/c.txt")->GetName(), "c.txt");
  // The empty path names the root.
  EXPECT_EQ(list_.Find("")->Path(), "");
  EXPECT_EQ(list_.Find("nothing"), nullptr);
}

// The two new children come before the stored ones, the later of them first. The stored ones keep
// their reverse archive order behind them.
TEST_F(ArchiveEdits, NewChildIsFiledFirst) {
  ASSERT_TRUE(list_.AddFile("dir/new.txt", "/src", 1, 0x20, 0));
  ASSERT_TRUE(list_.CreateFolder("dir/newer"));
  std::vector<std::string> children;
  for (auto position = list_.GetFirstChild("dir"); position;)
    children.push_back(list_.GetNextChild(position)->Path());
  EXPECT_EQ(children,
            (std::vector<std::string>{"dir/newer", "dir/new.txt", "dir/sub", "dir/b.txt"}));
}

// One edit and the answer it must give.
struct Edit {
  // Takes the list as an argument, so that the table can be built once and run against a fresh
  // list per case.
  std::function<bool(CArchiveObject&)> run;
  bool answer;
};

// The path is captured by value because the table outlives the arguments. The source path is just
// recorded here: no test in this table writes the archive, so its content isn't needed.
Edit Add(const std::string& path, bool answer) {
  return {[path](CArchiveObject& list) { return list.AddFile(path, "/source", 3, 0x20, 7); },
          answer};
}
Edit Folder(const std::string& path, bool answer) {
  return {[path](CArchiveObject& list) { return list.CreateFolder(path); }, answer};
}
Edit Delete(const std::string& path, bool answer) {
  return {[path](CArchiveObject& list) { return list.DeleteItem(path); }, answer};
}
Edit Move(const std::string& from, const std::string& to, bool answer) {
  return {[from, to](CArchiveObject& list) { return list.MoveItem(from, to); }, answer};
}

// A record whose mark changes stands in both lists: replacing a.txt takes out "a.txt" and puts in
// "a.txt +". The texts in gone must match a base record exactly, or that record stays expected and
// the comparison fails.
struct EditCase {
  const char* name;
  std::vector<Edit> edits;
  // The base records with these taken out and these put in.
  std::vector<std::string> gone, added;
};

// A moved file leaves no record at its old path, but a renamed folder does: moving dir to moved
// leaves "dir/ -" and "dir/sub/ -", makes "moved/ +" and "moved/sub/ +", and carries the files
// over as "moved/b.txt >" and "moved/sub/c.txt >". Deleted entries stay listed until something
// takes their path. A refused edit must leave the records as they were, so Delete of dir with
// staged content below it marks nothing. Where a case has several edits, the later ones depend on
// the state the earlier ones left.
const EditCase kEditCases[] = {
    {"new file with its folders",
     {Add("n1/n2/new.txt", true)},
     {},
     {"n1/ +", "n1/n2/ +", "n1/n2/new.txt +"}},
    {"new file only once", {Add("new.txt", true), Add("new.txt", false)}, {}, {"new.txt +"}},
    {"stored file once", {Add("a.txt", true), Add("a.txt", false)}, {"a.txt"}, {"a.txt +"}},
    {"no content for a deleted file",
     {Delete("a.txt", true), Add("a.txt", false)},
     {"a.txt"},
     {"a.txt -"}},
    {"no content for a moved file",
     {Move("a.txt", "m.txt", true), Add("m.txt", false)},
     {"a.txt"},
     {"m.txt >"}},
    {"no content for a folder", {Add("dir", false), Add("imp", false)}, {}, {}},
    {"no file below a file", {Add("a.txt/x", false)}, {}, {}},
    {"paths differing in case are apart",
     {Add("A.TXT", true), Add("dir/B.txt", true)},
     {},
     {"A.TXT +", "dir/B.txt +"}},
    {"existing folder", {Folder("dir", true), Folder("", true)}, {}, {}},
    {"folder onto a file", {Folder("a.txt", false), Folder("a.txt/f", false)}, {}, {}},
    {"implied folder asked for stays",
     {Folder("imp/deep", true)},
     {"imp/deep/ ~"},
     {"imp/deep/ +"}},
    {"folder tree deleted",
     {Delete("dir", true)},
     {"dir/", "dir/b.txt", "dir/sub/", "dir/sub/c.txt"},
     {"dir/ -", "dir/b.txt -", "dir/sub/ -", "dir/sub/c.txt -"}},
    {"folder differing in case kept",
     {Delete("Dir", true)},
     {"Dir/", "Dir/x.txt"},
     {"Dir/ -", "Dir/x.txt -"}},
    {"no half-deleted tree",
     {Add("dir/sub/c.txt", true), Delete("dir", false)},
     {"dir/sub/c.txt"},
     {"dir/sub/c.txt +"}},
    {"absent entry deleted", {Delete("nothing", true)}, {}, {}},
    {"new file deleted is left out",
     {Add("new.txt", true), Delete("new.txt", true)},
     {},
     {"new.txt -"}},
    {"implied folder deleted with its entries",
     {Delete("imp", true)},
     {"imp/ ~", "imp/deep/ ~", "imp/deep/f.txt"},
     {"imp/ -", "imp/deep/ -", "imp/deep/f.txt -"}},
    {"deleted folder made again, its entries stay deleted",
     {Delete("dir/sub", true), Folder("dir/sub", true)},
     {"dir/sub/c.txt"},
     {"dir/sub/c.txt -"}},
    {"file renamed", {Move("a.txt", "dir/sub/a2.txt", true)}, {"a.txt"}, {"dir/sub/a2.txt >"}},
    {"file renamed in case only", {Move("a.txt", "A.txt", true)}, {"a.txt"}, {"A.txt >"}},
    {"renamed into new folders",
     {Move("a.txt", "n/a.txt", true)},
     {"a.txt"},
     {"n/ +", "n/a.txt >"}},
    {"no rename onto a live entry",
     {Move("a.txt", "dir/b.txt", false), Move("a.txt", "dir", false), Move("a.txt", "imp", false)},
     {},
     {}},
    {"deleted record gives way",
     {Delete("dir/b.txt", true), Move("a.txt", "dir/b.txt", true)},
     {"a.txt", "dir/b.txt"},
     {"dir/b.txt >"}},
    {"deleted folder gives way to a file",
     {Delete("dir", true), Move("a.txt", "dir", true)},
     {"a.txt", "dir/", "dir/b.txt", "dir/sub/", "dir/sub/c.txt"},
     {"dir >"}},
    {"emptied implied folder gives way",
     {Delete("imp/deep/f.txt", true), Move("a.txt", "imp", true)},
     {"a.txt", "imp/ ~", "imp/deep/ ~", "imp/deep/f.txt"},
     {"imp >"}},
    {"folder tree renamed",
     {Move("dir", "moved", true)},
     {"dir/", "dir/b.txt", "dir/sub/", "dir/sub/c.txt"},
     {"dir/ -", "dir/sub/ -", "moved/ +", "moved/b.txt >", "moved/sub/ +", "moved/sub/c.txt >"}},
    {"implied folder renamed",
     {Move("imp", "imp2", true)},
     {"imp/ ~", "imp/deep/ ~", "imp/deep/f.txt"},
     {"imp/ -", "imp/deep/ -", "imp2/ +", "imp2/deep/ +", "imp2/deep/f.txt >"}},
    {"empty folder renamed is kept",
     {Move("empty", "empty2", true)},
     {"empty/"},
     {"empty/ -", "empty2/ +"}},
    {"deleted entries stay behind in a renamed folder",
     {Delete("dir/b.txt", true), Move("dir", "moved", true)},
     {"dir/", "dir/b.txt", "dir/sub/", "dir/sub/c.txt"},
     {"dir/ -", "dir/b.txt -", "dir/sub/ -", "moved/ +", "moved/sub/ +", "moved/sub/c.txt >"}},
    {"no folder rename over staged content",
     {Add("dir/b.txt", true), Move("dir", "moved", false)},
     {"dir/b.txt"},
     {"dir/b.txt +"}},
    {"no rename into itself", {Move("dir", "dir/sub/x", false), Move("dir", "dir", false)}, {}, {}},
    {"deleted entry renamed does nothing",
     {Delete("a.txt", true), Move("a.txt", "b.txt", true)},
     {"a.txt"},
     {"a.txt -"}},
    {"no rename of an absent, new or moved entry",
     {Move("nothing", "x", false), Add("new.txt", true), Move("new.txt", "x", false),
      Move("a.txt", "m.txt", true), Move("m.txt", "m2.txt", false)},
     {"a.txt"},
     {"new.txt +", "m.txt >"}},
};

// Both the answers and the resulting records are compared, so an edit that answers false but still
// changes something is caught.
TEST_F(ArchiveEdits, EditsAnswerAndMarkAsStaged) {
  for (const EditCase& c : kEditCases) {
    // A fresh list and handler per case keep the edits of one case out of the next.
    CArchiveObject list;
    ZipArchiveHandler handler = test::NewHandler();
    ASSERT_EQ(list.ReadArchive(handler, folder_ / "base.zip"), S_OK);
    for (size_t i = 0; i < c.edits.size(); ++i)
      EXPECT_EQ(c.edits[i].run(list), c.edits[i].answer) << c.name << ", edit " << i;
    // For "stored file once" this drops "a.txt" from the eleven base records and adds "a.txt +",
    // which gives eleven again.
    std::vector<std::string> expected;
    for (const std::string& record : kBaseRecords) {
      if (std::find(c.gone.begin(), c.gone.end(), record) == c.gone.end())
        expected.push_back(record);
    }
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    // The added records were appended at the end and have to be sorted in to match SortedRecords.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedRecords(list), expected) << c.name;
  }
}

// Replacing a stored file keeps two sets of values: those of the stored entry, which Size still
// gives, and the staged ones that ValuesToWrite gives for the next writing.
TEST_F(ArchiveEdits, StagedValuesAndTheMetadataFolder) {
  ASSERT_TRUE(list_.AddFile("a.txt", "/staged/a", 99, 0x21, 1234));
  const CArchiveItem* replaced = list_.Find("a.txt");
  EXPECT_EQ(replaced->Size(), 1u);  // the stored values stay the record's own
  EXPECT_EQ(replaced->ValuesToWrite().size, 99u);
  EXPECT_EQ(replaced->ValuesToWrite().attributes, 0x21u);
  EXPECT_EQ(replaced->Content()->sourcePath, "/staged/a");
  // Both spellings get the directory bit 0x10 and the hidden bit 0x02. As paths differing in case
  // are apart, the second call makes a folder of its own and doesn't find the first.
  for (const std::string name : {"_QUELVAR", "_quelvar"}) {
    ASSERT_TRUE(list_.CreateFolder(name));
    EXPECT_EQ(list_.Find(name)->Attributes(), 0x12u) << name;
  }
  // Below another folder the name has no special meaning and gives a plain folder, 0x10.
  ASSERT_TRUE(list_.CreateFolder("dir/_QUELVAR"));
  EXPECT_EQ(list_.Find("dir/_QUELVAR")->Attributes(), 0x10u);
}

// The root can still be asked for children afterwards and has none.
TEST_F(ArchiveEdits, RemoveAllEmptiesTheList) {
  list_.RemoveAll();
  EXPECT_EQ(list_.GetCount(), 0u);
  EXPECT_FALSE(list_.GetFirstChild(""));
  EXPECT_EQ(list_.Find("a.txt"), nullptr);
}

}  // namespace
}  // namespace qv
