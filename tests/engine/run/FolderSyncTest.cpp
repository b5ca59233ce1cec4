// Whole runs of a job over two real local folders, given as the user gives
// them ("M_SetUserCommand"), with the program's decisions and operations:
// the first run into an empty folder, a second run with nothing changed, a
// change on each side, a stop during the analysis, a stop whose sessions
// close later with a command waiting for them, and a folder that is not there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/controller/ConditionCounters.h"
#include "engine/decisions/Warnings.h"
#include "engine/job/JobKeys.h"
#include "engine/metadata/Metadata.h"
#include "engine/solution/SlnOperations.h"
#include "framework/core/ClassRegistry.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "messages/UserMessage.h"
#include "messages/UserMessageButtons.h"
#include "settings/model/AssociationSettings.h"
#include "tests/support/Files.h"
#include "tests/support/FolderContents.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/Programs.h"
#include "tests/support/RunTestSupport.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScriptedDavServer.h"

namespace {

// The profile's saver, made by its class key as the program makes it: the
// run's layer cannot name the class itself.
CSPtr SerializerOfTheProfile() { return CreateObjectByClassKey(CID("C_CSlnSerializeFunc")); }

using namespace qv::test;
namespace fs = std::filesystem;

// Every user file and folder below `root` with its size and a checksum of
// its bytes ("/" for a folder); the program's own folder is left out.
std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> contents;
  for (auto at = fs::recursive_directory_iterator(root); at != fs::recursive_directory_iterator();
       ++at) {
    const std::string relative = fs::relative(at->path(), root).string();
    if (relative == kStateFolder) {
      at.disable_recursion_pending();
      continue;
    }
    if (at->is_directory()) {
      contents[relative] = "/";
    } else {
      const std::string bytes = ReadFile(at->path());
      contents[relative] =
          std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>()(bytes));
    }
  }
  return contents;
}

std::map<std::string, fs::file_time_type> Times(const std::string& root) {
  std::map<std::string, fs::file_time_type> times;
  for (const auto& [relative, bytes] : Contents(root))
    times[relative] = fs::last_write_time(root + "/" + relative);
  return times;
}

// The job's own lines about the run ("Job "Photos": ...").
std::vector<std::string> JobLines(CSlnDoAssocSync& job) {
  std::vector<std::string> lines;
  for (const Line& line : LinesOf(job))
    if (line.text.rfind("Job \"Photos\"", 0) == 0 && line.severity == 2000)
      lines.push_back(line.text);
  return lines;
}

size_t CountStarting(const std::vector<std::string>& texts, const std::string& start) {
  return std::count_if(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.rfind(start, 0) == 0; });
}

bool Shows(CSlnDoAssocSync& job, const std::string& start) {
  return CountStarting(TextsOf(job), start) > 0;
}


CUserMessage* Question(CSlnDoAssocSync& job) {
  return dynamic_cast<CUserMessage*>(job.m_SubstantialDifferenceWarningPtr.Get());
}

void Press(CUserMessage& question, const CID& command) {
  const CTTPtr<CUserMessageButton> button = question.GetButtons()->FindButtonByType(command);
  ASSERT_NE(button.Peek(), nullptr);
  DaValueList in{M_ButtonPressed}, out;
  Invoke(button.Peek(), in, out);
}

// The graph a folder's tree stored at the end of its run.
CTTPtr<CSyncGraph> StoredGraphOf(const std::string& folder) {
  CTTPtr<CMetadata> metadata = qv::LoadMetadataFile(folder + "/" + kStateFolder + "/metadata.xml");
  return metadata ? metadata->m_GraphPtr : CTTPtr<CSyncGraph>();
}

CID HeadOf(const std::string& folder) {
  CTTPtr<CSyncGraph> graph = StoredGraphOf(folder);
  return graph && graph->GetHead() ? graph->GetHead()->m_SyncSessionID : NullCID;
}

class FolderSync : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(Left() + "/docs");
    WriteFile(Left() + "/a.txt", "alpha");
    WriteFile(Left() + "/docs/b.txt", "beta");
    WriteFile(Left() + "/docs/big.bin", RandomBytes(1234567));
  }
  void TearDown() override {
    for (const std::string& text : m_Errors.ErrorTexts()) ADD_FAILURE() << text;
  }

  static std::string RandomBytes(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 2463534242u;
    for (char& byte : bytes) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      byte = static_cast<char>(state);
    }
    return bytes;
  }

  std::string Left() const { return m_Run.Folder(0); }
  std::string Right() const { return m_Run.Folder(1); }
  CSlnDoAssocSync& Job() { return *m_Run.job.Peek(); }

  // Later runs go on past the difference question.
  void LetDifferencesPass() { Job().m_Settings->warning_man_difference_file->SetIntValue(2); }

  EnglishTexts m_English;
  ScopedErrorContext m_Errors;
  FolderRun m_Run;
};

TEST_F(FolderSync, AFirstRunCopiesASecondFindsNothingAndThenChangesOnEachSideCross) {
  if (!ToolOutput("LC_ALL=en_US.UTF-8 locale 2>&1 >/dev/null").empty())
    GTEST_SKIP() << "en_US.UTF-8 is not installed";
  const ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
  const std::map<std::string, std::string> original = Contents(Left());

  // First run: everything is new on the right, which is more than half of
  // the items, so the rule asks once; Ignore lets the run go on.
  m_Run.Command(COMMAND_SYNCHRONIZE);
  ASSERT_TRUE(PumpUntil([&] { return Question(Job()) != nullptr; }, std::chrono::seconds(60)))
      << testing::PrintToString(TextsOf(Job()));
  Press(*Question(Job()), COMMAND_IGNORE);
  ASSERT_TRUE(m_Run.WaitForEnd()) << testing::PrintToString(TextsOf(Job()));
  // The answered question has gone; the line of the answer names it.
  EXPECT_EQ(CountStarting(TextsOf(Job()), "The item differs substantially"), 0u);
  EXPECT_EQ(CountStarting(TextsOf(Job()), "Decided by the user: the warning was ignored: The item "
                                          "differs substantially between the folders: Photos"),
            1u);
  EXPECT_EQ(Contents(Left()), original);
  EXPECT_EQ(Contents(Right()), original);
  EXPECT_EQ(CountStarting(TextsOf(Job()), "Copied "), 3u);
  EXPECT_EQ(JobLines(Job()),
            (std::vector<std::string>{
                "Job \"Photos\": analysis started", "Job \"Photos\": synchronization started",
                "Job \"Photos\": analysis finished", "Job \"Photos\": synchronization finished",
                "Job \"Photos\": 8 files processed, 3 copied; 2,469,152 bytes processed, "
                "1,234,576 copied",
                "Job \"Photos\": 0 deleted, 0 conflicts, 0 errors, 0 left out"}));
  // Both trees stored the run's session as the head of the joined graph.
  const CID first = m_Run.job->m_LastSessionID;
  ASSERT_FALSE(first.IsNull());
  EXPECT_EQ(HeadOf(Left()), first);
  EXPECT_EQ(HeadOf(Right()), first);

  // Second run, nothing changed: nothing copied, no user file touched, and
  // both trees' graphs joined under the new session.
  LetDifferencesPass();
  const std::map<std::string, fs::file_time_type> leftTimes = Times(Left()),
                                                  rightTimes = Times(Right());
  CSPtr seen = LastMessageOf(Job());
  ASSERT_TRUE(m_Run.RunToEnd(COMMAND_SYNCHRONIZE)) << testing::PrintToString(TextsOf(Job()));
  EXPECT_EQ(CountStarting(TextsSince(Job(), seen), "Copied "), 0u);
  const std::vector<std::string> lines = JobLines(Job());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{
                "Job \"Photos\": 8 files processed, 0 copied; 2,469,152 bytes processed, 0 copied",
                "Job \"Photos\": 0 deleted, 0 conflicts, 0 errors, 0 left out"}));
  EXPECT_EQ(Contents(Left()), original);
  EXPECT_EQ(Contents(Right()), original);
  EXPECT_EQ(Times(Left()), leftTimes);
  EXPECT_EQ(Times(Right()), rightTimes);
  const CID second = m_Run.job->m_LastSessionID;
  ASSERT_NE(second, first);
  for (const std::string& folder : {Left(), Right()}) {
    CTTPtr<CSyncGraph> graph = StoredGraphOf(folder);
    ASSERT_TRUE(graph) << folder;
    ASSERT_EQ(graph->GetHead()->m_SyncSessionID, second);
    EXPECT_EQ(EdgesOf(*graph.Peek(), second), std::vector<CID>{first}) << folder;
  }

  // A change on each side crosses over; the replaced file is kept as a version.
  WriteFile(Left() + "/a.txt", "alpha, changed on the left");
  WriteFile(Right() + "/docs/new.txt", "new on the right");
  seen = LastMessageOf(Job());
  ASSERT_TRUE(m_Run.RunToEnd(COMMAND_SYNCHRONIZE)) << testing::PrintToString(TextsOf(Job()));
  const std::map<std::string, std::string> expected = Contents(Left());
  EXPECT_EQ(expected.size(), original.size() + 1);
  EXPECT_EQ(ReadFile(Left() + "/docs/new.txt"), "new on the right");
  EXPECT_EQ(ReadFile(Right() + "/a.txt"), "alpha, changed on the left");
  EXPECT_EQ(Contents(Right()), expected);
  EXPECT_EQ(CountStarting(TextsSince(Job(), seen), "Copied "), 2u);
  std::vector<std::string> versions;
  const std::string versioning = Right() + "/" + kStateFolder + "/Versioning";
  for (const auto& entry : fs::recursive_directory_iterator(versioning))
    if (entry.is_regular_file()) versions.push_back(ReadFile(entry.path()));
  EXPECT_EQ(versions, std::vector<std::string>{"alpha"});
}

TEST_F(FolderSync, AStopDuringTheAnalysisWaitsForTheSessionsToCloseAndCopiesNothing) {
  for (int folder = 0; folder < 20; ++folder) {
    const std::string name = Left() + "/many/f" + std::to_string(folder);
    fs::create_directories(name);
    for (int file = 0; file < 10; ++file) WriteFile(name + "/" + std::to_string(file), name);
  }
  const std::map<std::string, std::string> original = Contents(Left());
  // The first item below the root to be analysed holds the worker pool, so
  // that the stop comes while the analysis is under way.
  CThreadPool& pool = CBackgroundOperation::Find()->Pool();
  m_Run.job->m_OnStep = [&pool](CSlnDoItemSync& item) {
    if (!item.IsRootItem() && item.CurrentState() == CSlnDoItemSync::kAnalysing) pool.Pause();
  };
  m_Run.Command(COMMAND_SYNCHRONIZE);
  const qv::job::Counters& counters = Job().ItemConditionCounters();
  const bool held = PumpUntil([&] { return pool.IsPaused(); }, std::chrono::seconds(60));
  m_Run.job->m_OnStep = nullptr;
  ASSERT_TRUE(held);
  EXPECT_GT(counters[qv::job::kToBeAnalysed], 0u);
  m_Run.Command(COMMAND_STOP);
  pool.Resume();
  // The trees close their sessions on the worker pool; the job waits for them.
  EXPECT_EQ(Job().m_bStopping, 1);
  ASSERT_TRUE(m_Run.WaitUntilIdle());
  EXPECT_EQ(counters, qv::job::Counters{});
  EXPECT_TRUE(Job().m_CurSessionID.IsNull());
  EXPECT_EQ(m_Run.RootItem(), nullptr);
  EXPECT_EQ(Contents(Right()), (std::map<std::string, std::string>{}))
      << "nothing was copied before the stop";
  EXPECT_FALSE(Shows(Job(), "Copied "));
  EXPECT_EQ(Contents(Left()), original);
}

TEST_F(FolderSync, ACommandThatReplacesAnOpenRunStartsOnceItsSessionsClosed) {
  LetDifferencesPass();
  ASSERT_TRUE(m_Run.Run(COMMAND_ANALYZE));
  const CID analysed = Job().m_CurSessionID;
  ASSERT_FALSE(analysed.IsNull()) << "an analysis keeps its sessions open";
  // Analysing again replaces the finished analysis: its sessions close
  // first, and the command waits for them.
  m_Run.Command(COMMAND_ANALYZE);
  EXPECT_EQ(Job().m_bStopping, 1);
  EXPECT_EQ(Job().PendingCommand(), COMMAND_ANALYZE);
  ASSERT_TRUE(PumpUntil(
      [&] {
        const CSlnDoItemSync* root = m_Run.RootItem();
        return Job().m_bStopping == 0 && root && root->CurrentState() == CSlnDoItemSync::kAnalysed;
      },
      std::chrono::seconds(60)));
  EXPECT_FALSE(Job().m_CurSessionID.IsNull());
  EXPECT_NE(Job().m_CurSessionID, analysed);
  EXPECT_TRUE(Job().PendingCommand().IsNull());
  EXPECT_EQ(Contents(Right()), (std::map<std::string, std::string>{}));

  // Synchronising goes on from the analysis.
  ASSERT_TRUE(m_Run.RunToEnd(COMMAND_SYNCHRONIZE)) << testing::PrintToString(TextsOf(Job()));
  EXPECT_EQ(Contents(Right()), Contents(Left()));
}

// The item entries among the job's messages: one per item the run shows.
size_t ItemEntries(CSlnDoAssocSync& job) {
  const std::vector<CUserMessage*> messages = MessagesOf(job);
  return std::count_if(messages.begin(), messages.end(), [](CUserMessage* message) {
    return !message->m_StdErrorPtr.Peek() && message->ItemEntry().IsNotNull();
  });
}

TEST_F(FolderSync, EachRunShowsItsOwnMessagesAndNeedsNoAttentionOnceNothingWaits) {
  const int32_t important = qv::IJob::kAttributeImportantMessages;
  m_Run.Command(COMMAND_SYNCHRONIZE);
  ASSERT_TRUE(PumpUntil([&] { return Question(Job()) != nullptr; }, std::chrono::seconds(60)))
      << testing::PrintToString(TextsOf(Job()));
  EXPECT_EQ(Job().GetStatusAttribute(important), 1);
  Press(*Question(Job()), COMMAND_IGNORE);
  ASSERT_TRUE(m_Run.WaitForEnd()) << testing::PrintToString(TextsOf(Job()));
  // Nothing waits and nothing failed: the job needs no attention, and no line
  // of an operation that ended is left to show.
  EXPECT_EQ(Job().GetStatusAttribute(important), 0);
  for (const Line& line : LinesOf(Job())) EXPECT_NE(line.severity, kSeverityOperationActivity) << line.text;
  EXPECT_EQ(CountStarting(TextsOf(Job()), "Copied "), 3u);
  // One entry for each file and folder, none for the root, which has no name.
  const size_t entries = ItemEntries(Job());
  EXPECT_EQ(entries, 4u);
  for (CUserMessage* message : MessagesOf(Job()))
    EXPECT_NE(message->ItemEntry().GetPtr(), static_cast<CFunc*>(m_Run.RootItem()));

  // The next run shows its own items, not those of the run before as well.
  ASSERT_TRUE(m_Run.RunToEnd(COMMAND_SYNCHRONIZE)) << testing::PrintToString(TextsOf(Job()));
  EXPECT_EQ(CountStarting(TextsOf(Job()), "Copied "), 0u);
  EXPECT_EQ(CountStarting(TextsOf(Job()), "Decided by the user"), 0u);
  EXPECT_EQ(ItemEntries(Job()), entries);
  EXPECT_EQ(Job().GetStatusAttribute(important), 0);
}

TEST_F(FolderSync, TheItemsARunCopiesAfterAnAnalysisAreCountedAsPlannedAndAsDone) {
  LetDifferencesPass();
  ASSERT_TRUE(m_Run.Run(COMMAND_ANALYZE)) << testing::PrintToString(TextsOf(Job()));
  ASSERT_TRUE(m_Run.RunToEnd(COMMAND_SYNCHRONIZE)) << testing::PrintToString(TextsOf(Job()));
  // The three files and their folder; none counted done without being planned.
  const qv::job::RunProgress& progress = Job().ShownProgress();
  EXPECT_EQ(progress.ItemsPlanned(), 4u);
  EXPECT_EQ(progress.ItemsDone(), 4u);
}

TEST_F(FolderSync, AStoppedRunKeepsItsLinesButNoEntryOfAnItemItNoLongerHas) {
  m_Run.Command(COMMAND_SYNCHRONIZE);
  ASSERT_TRUE(PumpUntil([&] { return Question(Job()) != nullptr; }, std::chrono::seconds(60)))
      << testing::PrintToString(TextsOf(Job()));
  ASSERT_GT(ItemEntries(Job()), 0u);
  Press(*Question(Job()), COMMAND_STOP);
  ASSERT_TRUE(m_Run.WaitForEnd()) << testing::PrintToString(TextsOf(Job()));
  for (const Line& line : LinesOf(Job())) EXPECT_NE(line.text, "");
  EXPECT_EQ(CountStarting(TextsOf(Job()), "Decided by the user: the job stopped: "), 1u);
}

TEST_F(FolderSync, AFolderThatIsNotThereStopsTheRunAndTheOtherSideStaysAsItWas) {
  LetDifferencesPass();
  ASSERT_TRUE(m_Run.RunToEnd(COMMAND_SYNCHRONIZE)) << testing::PrintToString(TextsOf(Job()));
  const std::map<std::string, std::string> original = Contents(Left());
  ASSERT_EQ(Contents(Right()), original);
  // The right folder was synchronised before: read as empty now, all of its
  // items would be deletions for the left.
  const struct {
    const char* what;
    void (*make)(const std::string& right);
  } cases[] = {{"missing", [](const std::string& right) { fs::remove_all(right); }},
               {"a file", [](const std::string& right) {
                  fs::remove_all(right);
                  WriteFile(right, "not a folder");
                }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(Right());
    const std::string before = fs::is_regular_file(Right()) ? ReadFile(Right()) : "";
    const std::string metadata = ReadFile(Left() + "/" + kStateFolder + "/metadata.xml");
    const CSPtr seen = LastMessageOf(Job());
    ASSERT_TRUE(m_Run.RunToEnd(COMMAND_SYNCHRONIZE)) << testing::PrintToString(TextsOf(Job()));
    const std::vector<std::string> texts = TextsSince(Job(), seen);
    EXPECT_EQ(CountStarting(texts, "The job \"Photos\" was not synchronized"), 1u)
        << testing::PrintToString(texts);
    EXPECT_EQ(CountStarting(texts, "Deleted "), 0u);
    EXPECT_EQ(Contents(Left()), original);
    EXPECT_TRUE(ReadFile(Left() + "/" + kStateFolder + "/metadata.xml") == metadata)
        << "the left keeps the state of the last run";
    EXPECT_EQ(fs::is_regular_file(Right()) ? ReadFile(Right()) : "", before);
    EXPECT_EQ(Job().ItemConditionCounters(), qv::job::Counters{});
  }
}

// A damaged state is a warning of the "other" kind: its rule stops the run
// (which then counts as refused), shows the warning, or notes it and goes on;
// the damaged file is out of the way whatever the rule.
TEST_F(FolderSync, TheWarningRulesDecideWhetherARunGoesOnWithoutADamagedState) {
  LetDifferencesPass();
  ASSERT_TRUE(m_Run.RunToEnd(COMMAND_SYNCHRONIZE)) << testing::PrintToString(TextsOf(Job()));
  const std::string state = Right() + "/" + kStateFolder + "/metadata.xml";
  const struct {
    const char* what;
    int64_t rule;
    const char* line;
    bool goesOn;
  } cases[] = {
      {"stop", qv::kWarningStop, "Decided by the warning rules: the job stopped: The folder's",
       false},
      {"ask", qv::kWarningAsk, "The folder's stored synchronization state is damaged", true},
      {"ignore", qv::kWarningIgnore,
       "Decided by the warning rules: the warning was ignored: The folder's", true},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Job().m_Settings->warning_man_other->SetIntValue(c.rule);
    WriteFile(state, "<not a state");
    const std::string added = "added " + std::to_string(++round) + ".txt";
    WriteFile(Left() + "/" + added, c.what);
    const CSPtr seen = LastMessageOf(Job());
    ASSERT_TRUE(m_Run.RunToEnd(COMMAND_SYNCHRONIZE)) << testing::PrintToString(TextsOf(Job()));
    const std::vector<std::string> texts = TextsSince(Job(), seen);
    EXPECT_EQ(CountStarting(texts, c.line), 1u) << testing::PrintToString(texts);
    EXPECT_EQ(fs::exists(Right() + "/" + added), c.goesOn);
    EXPECT_EQ(Job().LastSessionRefused(), !c.goesOn);
    EXPECT_FALSE(fs::exists(state) && ReadFile(state) == "<not a state");
    EXPECT_EQ(CountStarting(texts, "Deleted "), 0u);
  }
  // The stopped run left the place free: the next one is the folder's first.
  ASSERT_TRUE(m_Run.RunToEnd(COMMAND_SYNCHRONIZE)) << testing::PrintToString(TextsOf(Job()));
  EXPECT_EQ(Contents(Right()), Contents(Left()));
}

// A job removed while its folders' sessions are still opening goes once its
// stop has closed what opened: the opening that ends during the stop is
// closed, not dropped, and the job's stop ends its run.
TEST_F(FolderSync, AJobRemovedWhileItsSessionsOpenGoesOnceTheStopHasClosedThem) {
  // The runner saves the profile without the job into the scratch home.
  m_Run.runner->ActivateChildSolution(DaValue(CSlnDoProfileSync::kSerializerKey),
                                      SerializerOfTheProfile());
  // The paused pool holds the openings: the first waits at the gate.
  CThreadPool& pool = CBackgroundOperation::Find()->Pool();
  pool.Pause();
  m_Run.Command(COMMAND_SYNCHRONIZE);
  ASSERT_FALSE(Job().m_CurSessionID.IsNull());
  EXPECT_EQ(m_Run.runner->RemoveAssoc(m_Run.job.Peek()), 1);
  EXPECT_EQ(m_Run.profile->GetCount(), 1);
  pool.Resume();
  EXPECT_TRUE(PumpUntil([&] { return m_Run.profile->GetCount() == 0; }))
      << testing::PrintToString(TextsOf(Job()));
  EXPECT_TRUE(Job().m_CurSessionID.IsNull());
  EXPECT_EQ(Job().m_bStopping, 0);
  EXPECT_TRUE(PumpUntil([&] { return m_Run.runner->m_nPendingSaveCall == 0; }));
  EXPECT_EQ(Contents(Right()), (std::map<std::string, std::string>{}));
}

// With no folder open, both asking whether to try again, the stop has
// nothing to close: the run ends in it, and the job goes at once.
TEST_F(FolderSync, AJobRemovedWhileEachFolderAsksWhetherToOpenAgainGoesAtOnce) {
  const ScriptedDavServer server("closed");
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  m_Run.runner->ActivateChildSolution(DaValue(CSlnDoProfileSync::kSerializerKey),
                                      SerializerOfTheProfile());
  for (size_t folder = 0; folder < m_Run.superTrees.size(); ++folder)
    ForEachElement<CSyncTreeDoc>(m_Run.superTrees[folder], [&](CSyncTreeDoc* tree) {
      EXPECT_TRUE(tree->ChangePath(server.Address() + "/" + std::to_string(folder)));
    });
  m_Run.Command(COMMAND_SYNCHRONIZE);
  ASSERT_TRUE(PumpUntil(
      [&] { return CountStarting(TextsOf(Job()), "Cannot open http://127.0.0.1") == 2; }))
      << testing::PrintToString(TextsOf(Job()));
  ASSERT_FALSE(Job().m_CurSessionID.IsNull());
  EXPECT_EQ(m_Run.runner->RemoveAssoc(m_Run.job.Peek()), 1);
  EXPECT_EQ(m_Run.profile->GetCount(), 0);
  EXPECT_TRUE(PumpUntil([&] { return m_Run.runner->m_nPendingSaveCall == 0; }));
}

}  // namespace
