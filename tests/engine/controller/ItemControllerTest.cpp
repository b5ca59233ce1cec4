// Item controllers of runs over real local folders: one controller for every
// item a folder holds now or held at the last run, the order of their states
// through analysis, both synchronisation passes and finalisation, and the
// job's counts once the run is cleaned up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/ItemDecisions.h"
#include "engine/decisions/SlnItemActions.h"
#include "engine/job/ConditionCounters.h"
#include "engine/job/JobKeys.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessages.h"
#include "settings/localisation/LocText.h"
#include "tests/engine/controller/RunTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/TraceTestSupport.h"

// Planned actions that are done the moment they are started; each start is
// logged with its item's key.
class CTestActions : public CSlnItemActions {
  QV_DECLARE_CLASS(CTestActions, CSlnItemActions)
 public:
  // No planner: the target goes straight to the step below.
  void SetTargetState(int32_t state) override { CSlnBase::SetTargetState(state); }
  void ContinueToTargetState() override {
    if (m_TargetState != kOperationDone) {
      CSlnBase::ContinueToTargetState();
      return;
    }
    if (auto* item = dynamic_cast<CSlnDoItemSync*>(Parent()))
      s_Started.push_back(item->IsRootItem() ? qv::test::kRootItem : item->m_ItemKey);
    SetCurrentState(kOperationRunning);
    SetCurrentState(kOperationDone);
  }
  static inline std::vector<CID> s_Started;
};

QV_REGISTER_CLASS(CTestActions)

namespace {

using namespace qv::test;
using qv::controller::ItemDecisions;

// Every item plans actions of one pass: deletions (0) or creations and copies (1).
class ScopedPlannedActions {
 public:
  explicit ScopedPlannedActions(int32_t afterParent) {
    s_AfterParent = afterParent;
    CTestActions::s_Started.clear();
    ItemDecisions planning = qv::controller::UndecidedItemDecisions();
    planning.recalculateProperWinnerAndUpdate = [](CSlnDoItemSync& item) {
      qv::controller::UndecidedItemDecisions().recalculateProperWinnerAndUpdate(item);
      item.m_bActionsAfterParent = s_AfterParent;
      item.ActivateChildSolution(DaValue(CID("m_spSlnItemActions")),
                                 CreateObjectByClassKey(CTestActions::ClassKey()));
    };
    m_Saved = qv::controller::InstallItemDecisions(planning);
  }
  ~ScopedPlannedActions() { qv::controller::InstallItemDecisions(m_Saved); }

 private:
  static inline int32_t s_AfterParent = 0;
  ItemDecisions m_Saved;
};

// A folder tree three levels deep, with items that only one folder has.
class ItemControllers : public ::testing::Test {
 protected:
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

  CID Key(const char* name) const { return m_Run.KeyOf(name); }

  // Each folder item with its children, by key.
  std::vector<std::pair<CID, CID>> FolderChildPairs() const {
    return {{kRootItem, Key("a.txt")},     {kRootItem, Key("docs")},
            {kRootItem, Key("left.txt")},  {kRootItem, Key("right")},
            {Key("docs"), Key("b.txt")},   {Key("docs"), Key("deep")},
            {Key("deep"), Key("c.txt")},   {Key("deep"), Key("deeper")},
            {Key("deeper"), Key("d.txt")}, {Key("right"), Key("e.txt")}};
  }

  ScopedTraceMessages m_Trace;
  ScopedErrorContext m_Errors;
  FolderRun m_Run;
};

TEST_F(ItemControllers, EveryItemOfEitherFolderGetsAControllerAndPassesEveryStageInOrder) {
  ASSERT_TRUE(m_Run.Run(COMMAND_SYNCHRONIZE));
  CSlnDoItemSync* docs = m_Run.Item("docs");
  ASSERT_NE(docs, nullptr);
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
    EXPECT_TRUE(std::includes(stages.begin(), stages.end(), heard.begin(), heard.end()));
    EXPECT_EQ(heard.back(), 1792);
  }
  for (const auto& [folder, child] : FolderChildPairs())
    EXPECT_LT(steps.IndexOf(folder, 768), steps.IndexOf(child, 767))
        << "a child is analysed once its folder is read";
  for (size_t i = 0; i < 2; ++i)
    EXPECT_TRUE(std::filesystem::exists(m_Run.Folder(i) + "/_QUELVAR/metadata.xml"));

  m_Run.CleanUp();
  EXPECT_EQ(m_Run.RootItem(), nullptr);
  EXPECT_EQ(m_Run.job->ItemConditionCounters(), qv::job::Counters{});
  EXPECT_EQ(ReadFile(m_Run.Folder(0) + "/docs/deep/deeper/d.txt"), "delta");
  EXPECT_EQ(ReadFile(m_Run.Folder(1) + "/right/e.txt"), "right only");
  EXPECT_FALSE(std::filesystem::exists(m_Run.Folder(0) + "/right"));
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(ItemControllers, DeletionsRunFromTheLeavesUpAndCopiesFromTheRootDown) {
  for (const int32_t afterParent : {0, 1}) {
    const ScopedPlannedActions planned(afterParent);
    ASSERT_TRUE(m_Run.Run(COMMAND_SYNCHRONIZE));
    const std::vector<CID>& started = CTestActions::s_Started;
    EXPECT_EQ(started.size(), 11u);
    const auto at = [&](const CID& item) {
      return std::find(started.begin(), started.end(), item) - started.begin();
    };
    for (const auto& [folder, child] : FolderChildPairs()) {
      if (afterParent == 0)
        EXPECT_LT(at(child), at(folder)) << "a folder is deleted after its content";
      else
        EXPECT_LT(at(folder), at(child)) << "a folder is made before its content";
    }
    EXPECT_EQ(m_Run.RootItem()->CurrentState(), CSlnDoItemSync::kSynchronised);
    m_Run.CleanUp();
  }
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(ItemControllers, AnItemGoneSinceTheLastRunIsStillDecided) {
  ASSERT_TRUE(m_Run.Run(COMMAND_ANALYZE));
  ASSERT_TRUE(m_Run.Finalise());
  m_Run.CleanUp();
  for (size_t i = 0; i < 2; ++i) std::filesystem::remove(m_Run.Folder(i) + "/docs/b.txt");

  ASSERT_TRUE(m_Run.Run(COMMAND_ANALYZE));
  CSlnDoItemSync* gone = m_Run.Item("b.txt", m_Run.Item("docs"));
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->CurrentState(), CSlnDoItemSync::kAnalysed);
  const CUnivMap* copies = gone->GetConcreteItemsMap();
  ASSERT_NE(copies, nullptr);
  EXPECT_EQ(copies->GetKeyCount(), 2);
  DaValue key, value;
  for (Position at = copies->GetStartPosition(); at;) {
    copies->GetNextAssoc(at, key, value);
    const CSlnConcreteItem* copy = AsConcreteItem(value);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->m_SyncItemCharacteristicsPtr.Peek(), nullptr);
    EXPECT_TRUE(copy->m_SyncItemCharacteristicsPtr.Peek()->IsMissing());
    ASSERT_NE(copy->m_LastTimeItemCharacteristicsPtr.Peek(), nullptr);
    EXPECT_FALSE(copy->m_LastTimeItemCharacteristicsPtr.Peek()->IsMissing());
  }
  EXPECT_FALSE(gone->IsCanHaveChildren());
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

TEST_F(ItemControllers, AnAnalysedRunSynchronisesWithoutASecondAnalysis) {
  ASSERT_TRUE(m_Run.Run(COMMAND_ANALYZE));
  const CID docs = Key("docs");
  EXPECT_EQ(m_Run.job->m_Steps.StatesOf(docs), (std::vector<int32_t>{256, 767, 768, 1023, 1024}));
  m_Run.job->m_Steps.Clear();
  ASSERT_TRUE(m_Run.Run(COMMAND_SYNCHRONIZE));
  EXPECT_EQ(m_Run.job->m_Steps.StatesOf(docs), (std::vector<int32_t>{1279, 1535, 1536}));
  EXPECT_EQ(m_Run.job->m_Steps.Items().size(), 11u);
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

}  // namespace

namespace {

using namespace qv::test;

// The texts of the job's messages.
std::vector<std::string> MessageTexts(CSlnDoAssocSync& job) {
  std::vector<std::string> texts;
  CUserMessages* messages = job.m_UserMessagesPtr.Peek();
  for (Position at = messages ? messages->GetHeadPosition() : nullptr; at;) {
    std::string text;
    if (GetStringObjectText(InvokeGet(messages->GetNextValue(at).GetPtr(), M_GetMessageText), text))
      texts.push_back(text);
  }
  return texts;
}

// The root item's concrete trees, made as a run makes them, their devices as given.
std::vector<CSlnConcreteTree*> TreesOf(FolderRun& run, const std::vector<int32_t>& devices) {
  CTTPtr<CSlnDoItemSync> root(CreateObjectByClassKey(CSlnDoItemSync::ClassKey()));
  run.job->ActivateChildSolution(DaValue(CID("root")), CSPtr(root.Peek()));
  root->ActivateChildSolution(DaValue(CID("m_SlnConcreteItemsPtr")),
                              CreateObjectByClassKey(CSlnConcreteItems::ClassKey()));
  std::vector<CSlnConcreteTree*> trees;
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
  const ScopedTraceMessages trace;
  ScopedErrorContext errors;
  FolderRun run;
  const std::vector<CSlnConcreteTree*> trees =
      TreesOf(run, {CSyncTreeDoc::kDevicePresent, CSyncTreeDoc::kDeviceUnknown});
  // The other tree does not know its device yet: nothing goes on.
  run.job->OpenSessionForTreeCharacteristic(*trees[0]);
  EXPECT_EQ(run.job->m_nExpectedItemCount, 0u);
  EXPECT_TRUE(MessageTexts(*run.job.Peek()).empty());

  dynamic_cast<CSyncTreeDoc*>(trees[1]->GetTreeDoc().Peek())
      ->SetDeviceState(CSyncTreeDoc::kDeviceAbsent);
  run.job->OpenSessionForTreeCharacteristic(*trees[1]);
  const std::vector<std::string> texts = MessageTexts(*run.job.Peek());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(GetLocText(CID("msg_ignore_sync_action")), 0), 0u) << texts[0];
  EXPECT_EQ(run.job->m_nExpectedItemCount, 0u) << "no tree goes on to its metadata";
  EXPECT_EQ(trees[0]->m_spSerializeMetadata.Get(), nullptr);
  EXPECT_FALSE(errors.HasError()) << testing::PrintToString(errors.ErrorTexts());
}

}  // namespace
