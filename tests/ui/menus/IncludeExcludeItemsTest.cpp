// The include and exclude entries over a real job of two local folders: the
// entries each item is offered, their enabled state against the filters,
// what a command leaves in the two lists, the saved profile and the next run.
#include <gtest/gtest.h>

#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "framework/values/TypeBytebuf.h"
#include "settings/documents/XMLWriter.h"
#include "settings/model/AdminSettings.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/FileMaskNode.h"
#include "settings/options/IntOptionNode.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/ScopedGlobalObject.h"
#include "ui/menus/IncludeExcludeItems.h"
#include "ui/menus/MenuAppend.h"

namespace qv::test {
namespace {

using Masks = std::vector<std::string>;

// Reads the masks in list order. The tests compare the result as a vector, so a rule added at the
// wrong place fails as well.
Masks MasksOf(COptionNode& list) {
  Masks masks;
  for (const COptionNodePtr& definition : list.ChildNodes())
    masks.push_back(GetFileMaskNode(definition.Peek()).Peek()->ValueText());
  return masks;
}

// Replaces the whole list, so nothing of an earlier case stays behind. An empty vector just clears
// it.
void SetMasks(COptionNode& list, const Masks& masks) {
  list.RemoveAllChildNodes();
  for (const std::string& mask : masks)
    GetFileMaskNode(list.AddNewChild(nullptr, nullptr).Peek()).Peek()->SetValue(mask);
}

// Looks among the criteria below the mask node for the one that says what the rule applies to. The
// tests expect 1 on a file's rule and 2 on a folder's; -1 means that the rule has no such
// criterion.
int64_t ApplyToOf(COptionNode& definition) {
  for (const COptionNodePtr& criterion : GetFileMaskNode(&definition).Peek()->ChildNodes())
    if (criterion.Peek()->m_nInternalType == qv::kInternalTypeApplyTo)
      return dynamic_cast<CIntOptionNode&>(*criterion.Peek()).IntValue();
  return -1;
}

// The job as the profile file holds it.
std::string SavedForm(CSlnDoAssocSync& job) {
  // A failed write gives an empty string, in which the caller's search for the list name then
  // fails.
  CSPtr bytes;
  if (!CTTPtr<CXMLWriter>(CreateObjectByClassKey(CXMLWriter::ClassKey()))
           ->StandartSerialize(DaValue(CSPtr(&job)), bytes))
    return {};
  const void* data = nullptr;
  uint64_t size = 0;
  // The buffer belongs to the bytes object, which ends with this function, so the text is copied
  // out of it.
  dynamic_cast<CTypeBytebuf&>(*bytes.Get()).GetHwBuf(data, size);
  return std::string(static_cast<const char*>(data), size);
}

// The entry of the class for the item, or null when it is not offered.
template <typename Item>
CTTPtr<CMenuItemIncludeExcludeSyncItem> EntryFor(CSlnDoItemSync* item) {
  // The popup is a throwaway. The returned pointer holds the entry itself, so the entry outlives
  // the popup it was appended to, and front() is the right one because the popup started empty.
  CTTPtr<CMenuItemPopup> popup = menus::NewItem<CMenuItemPopup>();
  if (!AppendMenuItemOfClass<Item>(*popup.Peek(), CWPtr(item))) return {};
  return CTTPtr<CMenuItemIncludeExcludeSyncItem>(popup->m_Items.front().Peek());
}

std::string MaskOf(const CTTPtr<CMenuItemIncludeExcludeSyncItem>& entry) {
  std::string text;
  GetStringObjectText(DaValue(entry->m_MaskTextPtr), text);
  return text;
}

class IncludeExcludeItemsTest : public ::testing::Test {
 protected:
  void SetUp() override { run.IgnoreWarnings(); }

  // Both accessors go through the job's current settings on each call, so a test sees what a
  // command has just written.
  COptionNode& Include() { return *run.job->m_Settings->PermitionFilter.Peek(); }
  COptionNode& Exclude() { return *run.job->m_Settings->ExclusionFilter.Peek(); }

  // Members are destroyed in reverse order, so the texts, declared first, outlast the run and the
  // entries' captions can be resolved throughout.
  ScopedShippedTexts texts;
  FolderRun run;
  ScopedGlobalObject adminSettings{CAdminSettings::ClassKey(), nullptr};
  ScopedErrorContext errors;
};

// Goes round once: exclude, save, synchronise, then analyse again, include and synchronise. The
// entries are fetched and executed between Analyse and Stop, because stopping takes away the items
// they act on.
TEST_F(IncludeExcludeItemsTest, ExcludingAFileKeepsItOutOfTheSavedJobAndTheRunUntilItIsBack) {
  Put(run.L(), {{"a.txt", "alpha"}, {"keep.txt", "kept"}});
  ASSERT_EQ(run.Analyse(), RunEnd::kFinished);
  auto entry = EntryFor<CMenuItemIncludeExcludeSyncCurrentItem>(run.Item("a.txt"));
  ASSERT_TRUE(entry.Peek());
  EXPECT_EQ(entry->Caption(), "Exclude the file a.txt");
  entry->ExecuteWhenAllowed();
  EXPECT_EQ(MasksOf(Exclude()), Masks{"/a.txt"});
  EXPECT_EQ(ApplyToOf(*Exclude().ChildNodes().front().Peek()), 1) << "files only";
  const std::string saved = SavedForm(*run.job.Peek());
  // The search for the mask starts at the list's name, so the same text further up in the saved
  // form does not count.
  const size_t list = saved.find("ExclusionFilter");
  ASSERT_NE(list, std::string::npos) << saved;
  EXPECT_NE(saved.find("/a.txt", list), std::string::npos) << saved;
  run.Stop();

  ASSERT_EQ(run.Synchronise(), RunEnd::kFinished);
  // The file is left out of the copy, while its neighbour, which no rule touches, arrives.
  EXPECT_EQ(ContentsOf(run.R()), (FolderContents{{"keep.txt", "kept"}}));

  // An excluded file is still listed by the analysis. That is what lets its entry turn round and
  // offer to include it again.
  ASSERT_EQ(run.Analyse(), RunEnd::kFinished);
  entry = EntryFor<CMenuItemIncludeExcludeSyncCurrentItem>(run.Item("a.txt"));
  ASSERT_TRUE(entry.Peek());
  EXPECT_EQ(entry->Caption(), "Include the file a.txt again");
  entry->ExecuteWhenAllowed();
  EXPECT_EQ(MasksOf(Exclude()), Masks{});
  run.Stop();
  ASSERT_EQ(run.Synchronise(), RunEnd::kFinished);
  // With the rule gone the same job copies a.txt, so the two folders no longer differ.
  EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{});
}

// Each row gives the masks of the three entries, null where an entry must be missing. "w?ld.txt"
// shows that they are judged apart: its own name holds a wildcard and gets no entry, but its
// extension does not, so "*.txt" is offered.
TEST_F(IncludeExcludeItemsTest, EachItemIsOfferedTheEntriesItsNameAllows) {
  Put(run.L(), {{"notes", kFolderEntry},
                {"notes/b.txt", "b"},
                {"README", "r"},
                {"my.dir", kFolderEntry},
                {"my.dir/plain", "p"},
                {"*", "star"},
                {"w?ld.txt", "w"}});
  ASSERT_EQ(run.Analyse(), RunEnd::kFinished);
  const struct {
    const char* folder;  // null: the root folder
    const char* name;
    const char* current;  // the masks; null: the entry is not offered
    const char* parent;
    const char* byExtension;
  } cases[] = {
      {nullptr, "notes", "/notes", nullptr, nullptr},
      {"notes", "b.txt", "/notes/b.txt", "/notes", "*.txt"},
      {nullptr, "README", "/README", nullptr, nullptr},
      // The dot is the folder's: the file has no extension.
      {"my.dir", "plain", "/my.dir/plain", "/my.dir", nullptr},
      // A mask of these names would match other items too.
      {nullptr, "*", nullptr, nullptr, nullptr},
      {nullptr, "w?ld.txt", nullptr, nullptr, "*.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A nested item is found in two steps, first its folder under the root and then the name
    // inside that folder.
    CSlnDoItemSync* item = run.Item(c.name, c.folder ? run.Item(c.folder) : nullptr);
    ASSERT_TRUE(item);
    // The order here must be that of the masks array below, since both are read with the same
    // index.
    const CTTPtr<CMenuItemIncludeExcludeSyncItem> entries[] = {
        EntryFor<CMenuItemIncludeExcludeSyncCurrentItem>(item),
        EntryFor<CMenuItemIncludeExcludeSyncParentItem>(item),
        EntryFor<CMenuItemIncludeExcludeSyncItemByExt>(item)};
    const char* masks[] = {c.current, c.parent, c.byExtension};
    for (size_t i = 0; i < 3; ++i) {
      // Checks that the entry is there exactly when a mask is expected. It has to stop the test on
      // a mismatch, because the lines below use the entry.
      ASSERT_EQ(entries[i].Peek() != nullptr, masks[i] != nullptr) << "entry " << i;
      if (masks[i]) {
        EXPECT_EQ(MaskOf(entries[i]), masks[i]);
        EXPECT_EQ(entries[i]->IsEnabled(), 1);
      }
    }
  }
  // The root folder has no mask of its own within the job, so no entry is offered for it.
  EXPECT_FALSE(EntryFor<CMenuItemIncludeExcludeSyncCurrentItem>(run.RootItem()).Peek());
  // The parent entry puts the folder's name in quotes; the entry of the folder itself, checked
  // below, does not.
  EXPECT_EQ(EntryFor<CMenuItemIncludeExcludeSyncParentItem>(run.Item("b.txt", run.Item("notes")))
                ->Caption(),
            "Exclude the folder \"notes\"");

  auto folder = EntryFor<CMenuItemIncludeExcludeSyncCurrentItem>(run.Item("notes"));
  EXPECT_EQ(folder->Caption(), "Exclude the folder notes");
  folder->ExecuteWhenAllowed();
  ASSERT_EQ(MasksOf(Exclude()), Masks{"/notes"});
  EXPECT_EQ(ApplyToOf(*Exclude().ChildNodes().front().Peek()), 2) << "folders only";
}

// Each row sets both lists, runs the entry of a.txt and compares both lists afterwards. With
// include {"/b.txt"} and exclude {"/a.txt"}, one command lifts the exclude and also appends
// "/a.txt" to the includes, since lifting alone would still leave the file out.
TEST_F(IncludeExcludeItemsTest, TheEntryLiftsOrAddsOnlyTheRuleItsMaskNames) {
  Put(run.L(), {{"a.txt", "alpha"}, {"b.txt", "beta"}});
  enum Kind { kCurrent, kExtension };
  const struct {
    const char* what;
    Kind kind;
    Masks include, exclude;
    bool enabled;
    Masks includeAfter, excludeAfter;
  } cases[] = {
      {"no rules", kCurrent, {}, {}, true, {}, {"/a.txt"}},
      {"an exact include goes once the exclude is in",
       kCurrent,
       {"/a.txt", "/b.txt"},
       {},
       true,
       {"/b.txt"},
       {"/a.txt"}},
      {"an exact exclude is lifted", kCurrent, {}, {"/a.txt"}, true, {}, {}},
      {"a wildcard exclude cannot be lifted", kCurrent, {}, {"*.txt"}, false, {}, {"*.txt"}},
      {"an include that leaves the item out gets one for it",
       kCurrent,
       {"/b.txt"},
       {},
       true,
       {"/b.txt", "/a.txt"},
       {}},
      {"an include for it and an exact exclude",
       kCurrent,
       {"/b.txt"},
       {"/a.txt"},
       true,
       {"/b.txt", "/a.txt"},
       {}},
      {"the include matches: another rule excludes it",
       kCurrent,
       {"*.txt"},
       {"/a*"},
       false,
       {"*.txt"},
       {"/a*"}},
      {"the extension's rule is lifted", kExtension, {}, {"*.txt"}, true, {}, {}},
      // The rule in another letter case is the same rule: no second one.
      {"a rule in another case counts as there", kExtension, {}, {"*.TXT"}, true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The filters are set before the analysis, so the item is judged under the rules of this row.
    SetMasks(Include(), c.include);
    SetMasks(Exclude(), c.exclude);
    ASSERT_EQ(run.Analyse(), RunEnd::kFinished);
    CSlnDoItemSync* item = run.Item("a.txt");
    const auto entry = c.kind == kCurrent ? EntryFor<CMenuItemIncludeExcludeSyncCurrentItem>(item)
                                          : EntryFor<CMenuItemIncludeExcludeSyncItemByExt>(item);
    ASSERT_TRUE(entry.Peek());
    EXPECT_EQ(entry->IsEnabled(), c.enabled ? 1 : 0);
    // Executed for disabled entries too: there the lists must come out as they went in, as with
    // the exclude "*.txt", which the entry for "/a.txt" must not remove.
    entry->ExecuteWhenAllowed();
    EXPECT_EQ(MasksOf(Include()), c.includeAfter);
    EXPECT_EQ(MasksOf(Exclude()), c.excludeAfter);
    // Ends the run before the next row rewrites the filters and starts its own analysis.
    run.Stop();
  }
}

TEST_F(IncludeExcludeItemsTest, AnEntryWhoseItemWentDoesNothing) {
  Put(run.L(), {{"a.txt", "alpha"}});
  ASSERT_EQ(run.Analyse(), RunEnd::kFinished);
  // The entry is made while the item exists and is kept past the end of the run.
  const auto entry = EntryFor<CMenuItemIncludeExcludeSyncCurrentItem>(run.Item("a.txt"));
  ASSERT_TRUE(entry.Peek());
  run.Stop();
  EXPECT_EQ(entry->IsEnabled(), 0);
  // Calls the command directly, past the check of the enabled state, so the command itself has to
  // cope with the missing item.
  entry->ExecuteImpl();
  EXPECT_EQ(MasksOf(Exclude()), Masks{});
}

}  // namespace
}  // namespace qv::test
