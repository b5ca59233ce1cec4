// Runs over two real folders that stop at a question: an item's conflict or
// deletion under the rule "ask", and the whole job's question when the
// folders differ too much. Nothing changes before the answer; each answer
// does what it says. The rules "stop" and "exclude" change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "engine/decisions/Warnings.h"
#include "engine/operations/OperationErrorRules.h"
#include "engine/solution/SlnBase.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "tests/support/FolderRun.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

const FolderContents kBase = {{"a.txt", "base"}, {"b.txt", "b"}, {"c.txt", "c"}};

void ChangeBoth(FolderRun& run) {
  Put(run.L(), {{"a.txt", "left edit"}}, -600);
  Put(run.R(), {{"a.txt", "right"}}, -60);
}
void DeleteInL(FolderRun& run) { fs::remove(run.L("a.txt")); }
// Two of three items changed: more than half.
void ChangeMost(FolderRun& run) { Put(run.L(), {{"a.txt", "new a"}, {"b.txt", "new b"}}, -60); }

FolderContents With(FolderContents contents, const std::string& path, const char* bytes) {
  if (bytes)
    contents[path] = bytes;
  else
    contents.erase(path);
  return contents;
}

struct Asked {
  const char* name;
  int32_t kind;  // the rule set to "ask"
  void (*change)(FolderRun&);
  const char* question;  // a part of the question's text
  const char* warning;   // the text of the warning asked about
  CID answer;
  FolderContents left, right;  // after the answer
};
void PrintTo(const Asked& c, std::ostream* out) { *out << c.name; }

constexpr const char* kConflict = "The item changed in more than one folder";
constexpr const char* kDeletion = "The item would be deleted";
constexpr const char* kDifference = "The item differs substantially between the folders";

const Asked kAsked[] = {
    {"ConflictIgnoredTheLaterTimeWins", kWarningImportantFile, ChangeBoth, "a.txt", kConflict, COMMAND_IGNORE,
     With(kBase, "a.txt", "right"), With(kBase, "a.txt", "right")},
    {"ConflictExcludedChangesNothing", kWarningImportantFile, ChangeBoth, "a.txt", kConflict, COMMAND_EXCLUDE,
     With(kBase, "a.txt", "left edit"), With(kBase, "a.txt", "right")},
    {"ConflictStoppedChangesNothing", kWarningImportantFile, ChangeBoth, "a.txt", kConflict, COMMAND_STOP,
     With(kBase, "a.txt", "left edit"), With(kBase, "a.txt", "right")},
    {"DeletionIgnoredDeletes", kWarningDeletion, DeleteInL, "a.txt", kDeletion, COMMAND_IGNORE,
     With(kBase, "a.txt", nullptr), With(kBase, "a.txt", nullptr)},
    {"DeletionExcludedKeepsTheFile", kWarningDeletion, DeleteInL, "a.txt", kDeletion, COMMAND_EXCLUDE,
     With(kBase, "a.txt", nullptr), kBase},
    {"DeletionStoppedKeepsTheFile", kWarningDeletion, DeleteInL, "a.txt", kDeletion, COMMAND_STOP,
     With(kBase, "a.txt", nullptr), kBase},
    {"DifferenceIgnoredRuns", kWarningDifferences, ChangeMost, "differs substantially",
     kDifference, COMMAND_IGNORE, With(With(kBase, "a.txt", "new a"), "b.txt", "new b"),
     With(With(kBase, "a.txt", "new a"), "b.txt", "new b")},
    {"DifferenceStoppedChangesNothing", kWarningDifferences, ChangeMost, "differs substantially",
     kDifference, COMMAND_STOP, With(With(kBase, "a.txt", "new a"), "b.txt", "new b"), kBase},
};

// Both folders hold the base, made alike by a first run.
class AlikeFolders : public testing::Test {
 protected:
  void SetUp() override {
    m_Run.IgnoreWarnings();
    Put(m_Run.L(), kBase, kBaseTime);
    ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  }

  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  FolderRun m_Run;
};

class TwoFolderQuestions : public AlikeFolders, public testing::WithParamInterface<Asked> {};

TEST_P(TwoFolderQuestions, NothingChangesBeforeTheAnswer) {
  const Asked& c = GetParam();
  c.change(m_Run);
  m_Run.SetWarningRule(c.kind, kWarningAsk);
  const FolderContents left = ContentsOf(m_Run.L()), right = ContentsOf(m_Run.R());

  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kAsked) << m_Run.AllLines();
  const std::vector<CUserMessage*> questions = m_Run.Questions();
  ASSERT_EQ(questions.size(), 1u) << m_Run.AllLines();
  EXPECT_EQ(m_Run.job->WaitingQuestion(), questions.front());
  // Every button shows a text of the language file, not its key.
  const CTTPtr<CUserMessageButtons> buttons = questions.front()->GetButtons();
  for (Position at = buttons.Peek() ? buttons->GetHeadPosition() : nullptr; at;) {
    std::string caption;
    GetStringObjectText(InvokeGet(buttons->GetNext(at).GetPtr(), M_ToString), caption);
    EXPECT_FALSE(caption.empty() || caption.find('_') != std::string::npos) << caption;
  }
  EXPECT_EQ(ContentsOf(m_Run.L()), left);
  EXPECT_EQ(ContentsOf(m_Run.R()), right);
  const std::vector<std::string> lines = m_Run.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(c.question) != std::string::npos;
  })) << m_Run.AllLines();

  ASSERT_TRUE(m_Run.Answer(*questions.front(), c.answer));
  // The answered question leaves the job's messages; a line says what was
  // decided about which warning, in one sentence.
  const std::vector<CUserMessage*> present = MessagesOf(*m_Run.job.Peek());
  EXPECT_EQ(std::count(present.begin(), present.end(), questions.front()), 0);
  const std::vector<std::string> decided = m_Run.Lines();
  const auto decision = std::find_if(decided.begin(), decided.end(), [](const std::string& line) {
    return line.rfind("Decided by the user: ", 0) == 0;
  });
  ASSERT_NE(decision, decided.end()) << m_Run.AllLines();
  EXPECT_NE(decision->find(std::string(": ") + c.warning + ": "), std::string::npos) << *decision;
  EXPECT_EQ(decision->find(": :"), std::string::npos) << *decision;
  EXPECT_NE(m_Run.job->WaitingQuestion(), questions.front());
  ASSERT_EQ(m_Run.Continue(), RunEnd::kFinished) << m_Run.AllLines();
  EXPECT_EQ(m_Run.job->WaitingQuestion(), nullptr);
  EXPECT_EQ(ContentsOf(m_Run.L()), c.left) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.R()), c.right) << m_Run.AllLines();
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

INSTANTIATE_TEST_SUITE_P(Answers, TwoFolderQuestions, testing::ValuesIn(kAsked),
                         [](const auto& row) { return std::string(row.param.name); });

// The rules that decide without asking.
struct Ruled {
  const char* name;
  int32_t kind;
  int32_t mode;
  void (*change)(FolderRun&);
  FolderContents left, right;
};
void PrintTo(const Ruled& c, std::ostream* out) { *out << c.name; }

const Ruled kRuled[] = {
    {"DeletionStopped", kWarningDeletion, kWarningStop, DeleteInL, With(kBase, "a.txt", nullptr),
     kBase},
    {"DeletionExcluded", kWarningDeletion, kWarningExclude, DeleteInL,
     With(kBase, "a.txt", nullptr), kBase},
    {"ConflictExcluded", kWarningImportantFile, kWarningExclude, ChangeBoth,
     With(kBase, "a.txt", "left edit"), With(kBase, "a.txt", "right")},
    {"DifferenceStopped", kWarningDifferences, kWarningStop, ChangeMost,
     With(With(kBase, "a.txt", "new a"), "b.txt", "new b"), kBase},
};

class TwoFolderRules : public AlikeFolders, public testing::WithParamInterface<Ruled> {};

TEST_P(TwoFolderRules, DecideWithoutAsking) {
  const Ruled& c = GetParam();
  c.change(m_Run);
  m_Run.SetWarningRule(c.kind, c.mode);
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  EXPECT_TRUE(m_Run.Questions().empty());
  EXPECT_EQ(ContentsOf(m_Run.L()), c.left) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.R()), c.right) << m_Run.AllLines();
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoFolderRules, testing::ValuesIn(kRuled),
                         [](const auto& row) { return std::string(row.param.name); });

// A run stopped at its question leaves the last state as it was: the next run
// finds only the changes of one folder, and makes them without a conflict.
TEST_F(AlikeFolders, TheRunAfterAStoppedOneMakesTheChangesItFound) {
  ChangeMost(m_Run);
  m_Run.SetWarningRule(kWarningDifferences, kWarningAsk);
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kAsked) << m_Run.AllLines();
  ASSERT_TRUE(m_Run.Answer(*m_Run.Questions().front(), COMMAND_STOP));
  ASSERT_EQ(m_Run.Continue(), RunEnd::kFinished) << m_Run.AllLines();

  m_Run.SetWarningRule(kWarningDifferences, kWarningIgnore);
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  const FolderContents changed = With(With(kBase, "a.txt", "new a"), "b.txt", "new b");
  EXPECT_EQ(ContentsOf(m_Run.L()), changed) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.R()), changed) << m_Run.AllLines();
  EXPECT_EQ(m_Run.AllLines().find("changed in more than one folder"), std::string::npos)
      << m_Run.AllLines();
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

// How a run that ended may have gone: asked about the differences and
// answered, or not asked at all.
struct EndedRun {
  const char* name;
  int32_t differenceRule;
  CID answer;  // null when the rule does not ask
};
void PrintTo(const EndedRun& c, std::ostream* out) { *out << c.name; }

const EndedRun kEndedRuns[] = {
    {"AnsweredContinue", kWarningAsk, COMMAND_IGNORE},
    {"AnsweredStop", kWarningAsk, COMMAND_STOP},
    {"NotAsked", kWarningIgnore, NullCID},
};

// How many of the run's folders have opened and read their stored state,
// and how many folders the run has (none before it has its root item).
std::pair<size_t, size_t> OpenedFolders(const FolderRun& run) {
  const CSlnDoItemSync* root = run.RootItem();
  const std::vector<CSlnConcreteItems::FolderCopy>* folders =
      root ? root->GetConcreteItemsList() : nullptr;
  if (!folders) return {0, 0};
  const auto opened = std::count_if(folders->begin(), folders->end(), [](const auto& folder) {
    const auto* tree = dynamic_cast<const CSlnConcreteTree*>(folder.copy.Get());
    return tree && tree->CurrentState() >= CSlnConcreteItem::kPrepared;
  });
  return {static_cast<size_t>(opened), folders->size()};
}

class RunAfterAnEndedOne : public AlikeFolders, public testing::WithParamInterface<EndedRun> {
 protected:
  // The same job runs again in the same program: whatever the last run left
  // as its state must count as the folders' common past, so that edits made
  // in one folder only are no conflict. `beforeTheSecondRun` runs just
  // before the second run starts.
  void ExpectChangesInOneFolderNoConflict(const std::function<void()>& beforeTheSecondRun) {
    const EndedRun& c = GetParam();
    ChangeMost(m_Run);
    m_Run.SetWarningRule(kWarningDifferences, c.differenceRule);
    if (c.answer.IsNull()) {
      ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
    } else {
      ASSERT_EQ(m_Run.Synchronise(), RunEnd::kAsked) << m_Run.AllLines();
      ASSERT_TRUE(m_Run.Answer(*m_Run.Questions().front(), c.answer));
      ASSERT_EQ(m_Run.Continue(), RunEnd::kFinished) << m_Run.AllLines();
    }

    // Every file changes, so the difference question would rightly come.
    const FolderContents edited = {{"a.txt", "left a"}, {"b.txt", "left b"}, {"c.txt", "left c"}};
    Put(m_Run.L(), edited, -30);
    m_Run.SetWarningRule(kWarningDifferences, kWarningIgnore);
    m_Run.SetWarningRule(kWarningImportantFile, kWarningAsk);
    beforeTheSecondRun();
    ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
    EXPECT_TRUE(m_Run.Questions().empty()) << m_Run.AllLines();
    EXPECT_EQ(m_Run.AllLines().find("changed in more than one folder"), std::string::npos)
        << m_Run.AllLines();
    EXPECT_EQ(ContentsOf(m_Run.L()), edited) << m_Run.AllLines();
    EXPECT_EQ(ContentsOf(m_Run.R()), edited) << m_Run.AllLines();
    EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
  }
};

TEST_P(RunAfterAnEndedOne, ChangesInOneFolderAreNoConflict) {
  ExpectChangesInOneFolderNoConflict([] {});
}

// A window told of each status change of a job (the profile window, through
// the runner, at the same moment) waits for its page meanwhile, serving the
// loop: when it is first told while the second run's folders open, it serves
// the loop until they have opened.
TEST_P(RunAfterAnEndedOne, ChangesInOneFolderAreNoConflictWhenAWindowServesTheLoopAsTheRunStarts) {
  bool waitedForItsPage = false;
  const CTTPtr<CCallbackProbe> window = MakeProbe([&](DaValueList&, DaValueList&) {
    const auto [opened, folders] = OpenedFolders(m_Run);
    if (waitedForItsPage || opened == folders) return;
    waitedForItsPage = true;
    EXPECT_TRUE(PumpUntil([&] {
      const auto [now, of] = OpenedFolders(m_Run);
      return now == of;
    })) << "the folders never opened";
  });
  ExpectChangesInOneFolderNoConflict(
      [&] { AddEventHandler(m_Run.job.Peek(), M_OnStatusAttributeChanged, window.Peek()); });
  RemoveEventHandler(m_Run.job.Peek(), M_OnStatusAttributeChanged, window.Peek());
  EXPECT_TRUE(waitedForItsPage);
}

INSTANTIATE_TEST_SUITE_P(EndedRuns, RunAfterAnEndedOne, testing::ValuesIn(kEndedRuns),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qv::test
