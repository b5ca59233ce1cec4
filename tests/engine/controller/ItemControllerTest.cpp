// Item controllers of runs over real local folders: one controller for every
// item a folder holds now or held at the last run, the order of their states
// through analysis, both synchronisation passes and finalisation, and the
// job's counts once the run is cleaned up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/concrete/ItemFilterView.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/ConditionCounters.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessages.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AssociationSettings.h"
#include "tests/support/FolderRun.h"
#include "tests/support/RunTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"

namespace {

using namespace qv::test;

// A folder tree three levels deep, with items that only one folder has.
class ItemControllers : public ::testing::Test {
 protected:
  // Whole runs are driven over two real folders, and the tests look at the item controllers, at
  // the states the job recorded in m_Steps and at the files left on the disk. Controllers have to
  // be examined before CleanUp, after which the root item is gone. The tree has ten items below
  // the root: seven that both folders hold, left.txt on one side, and right with its e.txt on the
  // other.
  void SetUp() override {
    m_Run.MakeFile("a.txt", "alpha");
    m_Run.MakeFolder("docs");
    m_Run.MakeFile("docs/b.txt", "beta");
    m_Run.MakeFolder("docs/deep");
    m_Run.MakeFile("docs/deep/c.txt", "gamma");
    m_Run.MakeFolder("docs/deep/deeper");
    m_Run.MakeFile("docs/deep/deeper/d.txt", "delta");
    WriteFile(m_Run.Folder(0) + "/left.txt", "left only");
    std::filesystem::create_directory(m_Run.Folder(1) + "/right");
    WriteFile(m_Run.Folder(1) + "/right/e.txt", "right only");
  }

  // The key comes from the bare name and not from the path. m_Steps tells items apart by key, so
  // names in this tree must be unique: a second b.txt in another folder would be merged with the
  // first.
  CID Key(const char* name) const { return m_Run.KeyOf(name); }

  // Each folder item with its children, by key.
  std::vector<std::pair<CID, CID>> FolderChildPairs() const {
    return {{kRootItem, Key("a.txt")},     {kRootItem, Key("docs")},
            {kRootItem, Key("left.txt")},  {kRootItem, Key("right")},
            {Key("docs"), Key("b.txt")},   {Key("docs"), Key("deep")},
            {Key("deep"), Key("c.txt")},   {Key("deep"), Key("deeper")},
            {Key("deeper"), Key("d.txt")}, {Key("right"), Key("e.txt")}};
  }

  ScopedErrorContext m_Errors;
  FolderRun m_Run;
};

TEST_F(ItemControllers, EveryItemOfEitherFolderGetsAControllerAndPassesEveryStageInOrder) {
  ASSERT_TRUE(m_Run.Run(COMMAND_SYNCHRONIZE));
  CSlnDoItemSync* docs = m_Run.Item("docs");
  ASSERT_NE(docs, nullptr);
  // Each folder is asserted before it serves as a parent, because a null parent stands for the
  // root and the search for deep would then run at the wrong level.
  CSlnDoItemSync* deep = m_Run.Item("deep", docs);
  ASSERT_NE(deep, nullptr);
  CSlnDoItemSync* deeper = m_Run.Item("deeper", deep);
  ASSERT_NE(deeper, nullptr);
  for (const auto& [folder, name] :
       std::vector<std::pair<CSlnDoItemSync*, const char*>>{{nullptr, "a.txt"},
                                                            {nullptr, "left.txt"},
                                                            {nullptr, "right"},
                                                            {docs, "b.txt"},
                                                            {deep, "c.txt"},
                                                            {deeper, "d.txt"},
                                                            {m_Run.Item("right"), "e.txt"}})
    EXPECT_NE(m_Run.Item(name, folder), nullptr) << name;
  EXPECT_EQ(m_Run.job->m_Steps.Items().size(), 11u) << "the root and ten items";
  // A file's children node stays empty; a folder's holds its children.
  EXPECT_EQ(m_Run.Item("a.txt")->m_SlnDoChildrenSyncPtr->CurrentState(),
            CSlnDoChildrenSync::kPopulated);
  // The cast gives null when there is no map, so a file passes both with no map and with a map
  // that has no keys.
  const auto* none = dynamic_cast<const CUnivMap*>(
      m_Run.Item("a.txt")->m_SlnDoChildrenSyncPtr->m_ChildrenMapPtr.Get());
  EXPECT_TRUE(!none || none->GetKeyCount() == 0);

  ASSERT_TRUE(m_Run.Finalise());
  // The job hears of each step; a step a folder's answer overtakes is heard
  // at the state it led to.
  const ItemSteps& steps = m_Run.job->m_Steps;
  const std::vector<int32_t> stages = {256, 767, 768, 1023, 1024, 1279, 1535, 1536, 1791, 1792};
  for (const CID& item : steps.Items()) {
    const std::vector<int32_t> heard = steps.StatesOf(item);
    // States may be skipped but not invented: {256, 768, 1792} passes, {256, 800, 1792} does not.
    // std::includes works on ascending ranges, so the list of stages has to stay sorted.
    EXPECT_TRUE(std::includes(stages.begin(), stages.end(), heard.begin(), heard.end()));
    EXPECT_EQ(heard.back(), 1792);
  }
  // Compares places in the one log shared by all items; StatesOf shows a single item and could not
  // tell which of two came first.
  for (const auto& [folder, child] : FolderChildPairs())
    EXPECT_LT(steps.IndexOf(folder, 768), steps.IndexOf(child, 767))
        << "a child is analysed once its folder is read";
  for (size_t i = 0; i < 2; ++i)
    EXPECT_TRUE(std::filesystem::exists(m_Run.Folder(i) + "/_QUELVAR/metadata.xml"));

  // Nothing may use docs, deep or deeper from here on, as the run's controllers are given up; what
  // follows looks only at the job and the disk.
  m_Run.CleanUp();
  EXPECT_EQ(m_Run.RootItem(), nullptr);
  // Equal to fresh counters: whatever the items had added to the job's counts has been taken off
  // again.
  EXPECT_EQ(m_Run.job->ItemConditionCounters(), qv::job::Counters{});
  EXPECT_EQ(ReadFile(m_Run.Folder(0) + "/docs/deep/deeper/d.txt"), "delta");
  // What one folder alone held is now in both.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(ReadFile(m_Run.Folder(i) + "/right/e.txt"), "right only");
    EXPECT_EQ(ReadFile(m_Run.Folder(i) + "/left.txt"), "left only");
  }
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

// The done lines of the run's actions that begin with `verb`, in the order they came.
std::vector<std::string> DoneLines(CSlnDoAssocSync& job, const std::string& verb) {
  std::vector<std::string> lines;
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test. Callers include the space after the verb so that only the whole word counts.
  for (const std::string& text : TextsOf(job))
    if (text.rfind(verb, 0) == 0) lines.push_back(text);
  return lines;
}

// A line that is not there gives lines.size(), which is later than any line found. An order check
// therefore says nothing when its second line is absent, so the number of lines has to be checked
// first.
size_t LineIndex(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) - lines.begin();
}

TEST(ItemControllerPasses, CopiesRunFromTheRootDownAndDeletionsFromTheLeavesUp) {
  // The lines are recognised by their English wording, so the language is fixed before the run
  // writes its messages.
  const EnglishTexts english;
  ScopedErrorContext errors;
  FolderRun run;
  const std::string left = run.Folder(0), right = run.Folder(1);
  std::filesystem::create_directories(left + "/docs/deep/deeper");
  WriteFile(left + "/docs/b.txt", "beta");
  WriteFile(left + "/docs/deep/c.txt", "gamma");
  WriteFile(left + "/docs/deep/deeper/d.txt", "delta");
  // Everything is new on the right: the run goes on without asking.
  run.job->m_Settings->warning_man_difference_file->SetIntValue(2);
  ASSERT_TRUE(run.RunToEnd(COMMAND_SYNCHRONIZE))
      << testing::PrintToString(TextsOf(*run.job.Peek()));
  const std::vector<std::string> created = DoneLines(*run.job.Peek(), "Created ");
  const std::vector<std::string> copied = DoneLines(*run.job.Peek(), "Copied ");
  ASSERT_EQ(created.size(), 3u) << testing::PrintToString(TextsOf(*run.job.Peek()));
  ASSERT_EQ(copied.size(), 3u);
  // Folder and file lines are compared with each other, so positions must come from the complete
  // list; places in the lists of a single verb would not be comparable.
  const std::vector<std::string> all = TextsOf(*run.job.Peek());
  const auto at = [&](const std::string& line) { return LineIndex(all, line); };
  const auto copy = [&](const std::string& name) {
    return "Copied " + left + "/" + name + " to " + right + "/" + name;
  };
  // Only the order between a folder and its content is checked. Siblings such as docs/b.txt and
  // docs/deep may come in either order.
  EXPECT_LT(at("Created " + right + "/docs"), at("Created " + right + "/docs/deep"));
  EXPECT_LT(at("Created " + right + "/docs/deep"), at("Created " + right + "/docs/deep/deeper"));
  EXPECT_LT(at("Created " + right + "/docs"), at(copy("docs/b.txt")));
  EXPECT_LT(at("Created " + right + "/docs/deep"), at(copy("docs/deep/c.txt")));
  EXPECT_LT(at("Created " + right + "/docs/deep/deeper"), at(copy("docs/deep/deeper/d.txt")));
  EXPECT_EQ(ReadFile(right + "/docs/deep/deeper/d.txt"), "delta");

  // After the first run both sides held the same items, so what is now absent on the left is a
  // deletion to carry over and not something new on the right to copy back.
  std::filesystem::remove_all(left + "/docs");
  ASSERT_TRUE(run.RunToEnd(COMMAND_SYNCHRONIZE));
  const std::vector<std::string> deleted = DoneLines(*run.job.Peek(), "Deleted ");
  // Three files and three folders: each item is deleted and reported by itself, not as part of the
  // folder above it.
  ASSERT_EQ(deleted.size(), 6u) << testing::PrintToString(TextsOf(*run.job.Peek()));
  const auto gone = [&](const std::string& name) {
    return LineIndex(deleted, "Deleted " + right + "/" + name);
  };
  for (const auto& [content, folder] : std::vector<std::pair<std::string, std::string>>{
           {"docs/b.txt", "docs"},
           {"docs/deep", "docs"},
           {"docs/deep/c.txt", "docs/deep"},
           {"docs/deep/deeper", "docs/deep"},
           {"docs/deep/deeper/d.txt", "docs/deep/deeper"}}) {
    // Rules out an absent line, whose index would equal the size of the list.
    EXPECT_LT(gone(content), deleted.size()) << content;
    EXPECT_LT(gone(content), gone(folder)) << "a folder is deleted after its content";
  }
  EXPECT_FALSE(std::filesystem::exists(right + "/docs"));
  EXPECT_FALSE(errors.HasError()) << testing::PrintToString(errors.ErrorTexts());
}

TEST_F(ItemControllers, AnItemGoneSinceTheLastRunIsStillDecided) {
  // An analysis alone is enough to be remembered: nothing is synchronised here, yet the second run
  // finds a previous state for b.txt.
  ASSERT_TRUE(m_Run.Run(COMMAND_ANALYZE));
  ASSERT_TRUE(m_Run.Finalise());
  m_Run.CleanUp();
  // Removed from both sides, so neither folder's listing can supply the name; only the state kept
  // from the last run still leads to a controller.
  for (size_t i = 0; i < 2; ++i) std::filesystem::remove(m_Run.Folder(i) + "/docs/b.txt");

  ASSERT_TRUE(m_Run.Run(COMMAND_ANALYZE));
  CSlnDoItemSync* gone = m_Run.Item("b.txt", m_Run.Item("docs"));
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->CurrentState(), CSlnDoItemSync::kAnalysed);
  const std::vector<CSlnConcreteItems::FolderCopy>* copies = gone->GetConcreteItemsList();
  ASSERT_NE(copies, nullptr);
  EXPECT_EQ(copies->size(), 2u);
  for (const CSlnConcreteItems::FolderCopy& entry : *copies) {
    const CSlnConcreteItem* copy = CopyOf(entry);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->m_SyncItemCharacteristicsPtr.Peek(), nullptr);
    EXPECT_TRUE(copy->m_SyncItemCharacteristicsPtr.Peek()->IsMissing());
    // The two states together tell of a deletion: missing now but present at the last run, in both
    // copies. An item that never existed would have no previous state.
    ASSERT_NE(copy->m_LastTimeItemCharacteristicsPtr.Peek(), nullptr);
    EXPECT_FALSE(copy->m_LastTimeItemCharacteristicsPtr.Peek()->IsMissing());
  }
  EXPECT_FALSE(gone->IsCanHaveChildren());
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

// The name masks ask an item for its own name alone; it must be the last
// name of the chain the path masks read, and the root has none.
TEST_F(ItemControllers, AnItemsOwnNameForTheFiltersIsTheLastOfItsChain) {
  ASSERT_TRUE(m_Run.Run(COMMAND_ANALYZE));
  CSlnDoItemSync* docs = m_Run.Item("docs");
  // Guards against a null docs, which would otherwise be taken as the root when looking for deep.
  CSlnDoItemSync* deeper = docs ? m_Run.Item("deeper", m_Run.Item("deep", docs)) : nullptr;
  ASSERT_NE(deeper, nullptr);
  const struct {
    CSlnDoItemSync* item;
    const char* name;  // none for the root
    // Counts the names from below the root down to the item: docs, deep, deeper and d.txt give 4,
    // and the root itself gives 0.
    size_t depth;
  } cases[] = {{m_Run.RootItem(), nullptr, 0},
               {m_Run.Item("a.txt"), "a.txt", 1},
               {docs, "docs", 1},
               {m_Run.Item("right"), "right", 1},
               {m_Run.Item("d.txt", deeper), "d.txt", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "the root");
    ASSERT_NE(c.item, nullptr);
    const qv::ItemFilterView view(*c.item);
    std::vector<std::optional<std::string>> chain;
    view.GetChainNames(chain);
    EXPECT_EQ(chain.size(), c.depth);
    std::optional<std::string> own;
    EXPECT_EQ(view.GetOwnName(own), c.name != nullptr);
    // The root's chain is empty, and calling back() on an empty vector is undefined, so the root
    // must stop here.
    if (!c.name) continue;
    EXPECT_EQ(own, std::optional<std::string>(c.name));
    EXPECT_EQ(own, chain.back());
  }
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(ItemControllers, AnAnalysedRunSynchronisesWithoutASecondAnalysis) {
  ASSERT_TRUE(m_Run.Run(COMMAND_ANALYZE));
  const CID docs = Key("docs");
  EXPECT_EQ(m_Run.job->m_Steps.StatesOf(docs), (std::vector<int32_t>{256, 767, 768, 1023, 1024}));
  // Only the log is emptied; the controllers stay where the analysis left them because CleanUp is
  // not called. The next list therefore holds just what the second command adds, and a repeated
  // analysis would show up as 256 to 1024 again.
  m_Run.job->m_Steps.Clear();
  ASSERT_TRUE(m_Run.Run(COMMAND_SYNCHRONIZE));
  EXPECT_EQ(m_Run.job->m_Steps.StatesOf(docs),
            (std::vector<int32_t>{1279, 1535, 1536, 1791, 1792}));
  EXPECT_EQ(m_Run.job->m_Steps.Items().size(), 11u);
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

}  // namespace

namespace {

using namespace qv::test;

// The root item's concrete trees, made as a run makes them, their devices as given.
std::vector<CSlnConcreteTree*> TreesOf(FolderRun& run, const std::vector<int32_t>& devices) {
  // This pointer ends with the function. The trees returned as raw pointers stay usable because
  // the job has taken the root as its child by then, so they must not be used beyond the job.
  CTTPtr<CSlnDoItemSync> root(CreateObjectByClassKey(CSlnDoItemSync::ClassKey()));
  run.job->ActivateChildSolution(DaValue(CID("root")), CSPtr(root.Peek()));
  root->ActivateChildSolution(DaValue(CID("m_SlnConcreteItemsPtr")),
                              CreateObjectByClassKey(CSlnConcreteItems::ClassKey()));
  std::vector<CSlnConcreteTree*> trees;
  // Takes one entry of devices for each super tree, in the same order, and sets it on the super
  // tree's first tree document before the concrete tree is made.
  for (size_t i = 0; i < run.superTrees.size(); ++i) {
    CSyncSuperTreeDoc* superTree = run.superTrees[i].Peek();
    dynamic_cast<CSyncTreeDoc*>(superTree->GetValueAt(superTree->GetFirstPosition()).GetPtr())
        ->SetDeviceState(devices[i]);
    trees.push_back(dynamic_cast<CSlnConcreteTree*>(
        root->m_SlnConcreteItemsPtr->GetOrCreateConcreteItem(superTree).Peek()));
  }
  return trees;
}

TEST(TreeOpening, TheLastTreeToReportGoesOnAndOneAvailableFolderIsNoRun) {
  ScopedErrorContext errors;
  FolderRun run;
  // One device present and one still unknown: the first tree can report, but the outcome has to
  // wait for the other.
  const std::vector<CSlnConcreteTree*> trees =
      TreesOf(run, {CSyncTreeDoc::kDevicePresent, CSyncTreeDoc::kDeviceUnknown});
  // The other tree does not know its device yet: nothing goes on.
  run.job->OpenSessionForTreeCharacteristic(*trees[0]);
  EXPECT_EQ(run.job->m_nExpectedItemCount, 0u);
  EXPECT_TRUE(TextsOf(*run.job.Peek()).empty());

  // The second device is now known, though absent, so its report is the last one awaited and the
  // job can decide.
  dynamic_cast<CSyncTreeDoc*>(trees[1]->GetTreeDoc().Peek())
      ->SetDeviceState(CSyncTreeDoc::kDeviceAbsent);
  run.job->OpenSessionForTreeCharacteristic(*trees[1]);
  const std::vector<std::string> texts = TextsOf(*run.job.Peek());
  ASSERT_EQ(texts.size(), 1u);
  // Only the beginning is compared, with the text looked up by its key, so the check depends
  // neither on the language nor on what follows.
  EXPECT_EQ(texts[0].rfind(GetLocText(CID("msg_ignore_sync_action")), 0), 0u) << texts[0];
  EXPECT_EQ(run.job->m_nExpectedItemCount, 0u) << "no tree goes on to its metadata";
  // Even the tree whose device is present does not begin on its metadata, since a single available
  // folder has no counterpart to be synchronised with.
  EXPECT_EQ(trees[0]->m_spSerializeMetadata.Get(), nullptr);
  EXPECT_FALSE(errors.HasError()) << testing::PrintToString(errors.ErrorTexts());
}

}  // namespace
