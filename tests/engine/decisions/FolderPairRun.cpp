/*
 * Runs a complete job over two real folders, attended by the test in place of a user, and fills
 * and compares the folders around it. The constructor ties job, profile and runner together and
 * attaches a probe that counts the job's stops. Start notes the current counts of messages and
 * stops before it gives the command; Serve then pumps the loop until the run has ended, a caller's
 * condition holds or enough questions are open. A test may answer those questions and continue. A
 * run still going is stopped before the objects are taken apart.
 */
#include "tests/engine/decisions/FolderPairRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "engine/TreeDocuments.h"
#include "engine/decisions/Warnings.h"
#include "engine/job/ConditionCounters.h"
#include "engine/job/JobKeys.h"
#include "engine/operations/OperationErrorRules.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessageButtons.h"
#include "messages/UserMessages.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/OptionNode.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"

namespace qv::test {
namespace {

constexpr int32_t kQuestionSeverity = 6000;

template <class T>
CTTPtr<T> Make() {
  return CTTPtr<T>(dynamic_cast<T*>(CreateObjectByClassKey(T::ClassKey()).Get()));
}

CSPtr FolderSide(const std::string& path) {
  CTTPtr<CSyncSuperTreeDoc> side = Make<CSyncSuperTreeDoc>();
  CTTPtr<CSyncTreeDoc> tree = Make<CSyncTreeDoc>();
  EXPECT_TRUE(tree->ChangePath(path)) << path;
  // The device is declared present by hand; nothing here looks for it.
  tree->SetDeviceState(CSyncTreeDoc::kDevicePresent);
  side->AddTail(DaValue(CSPtr(tree.Peek())));
  return CSPtr(side.Peek());
}

// The pointers are borrowed from the job's list. Entries of other types are left out, so an index
// into the result counts messages only; Start and Lines both rely on that count. Without a list
// the result is empty.
std::vector<CUserMessage*> MessagesOf(const CSlnDoAssocSync& job) {
  std::vector<CUserMessage*> messages;
  const CUserMessages* list = job.m_UserMessagesPtr.Peek();
  for (Position at = list ? list->GetFirstPosition() : nullptr; at;)
    if (auto* message = dynamic_cast<CUserMessage*>(list->GetNextValue(at).GetPtr()))
      messages.push_back(message);
  return messages;
}

// The text is asked for through an invocation and stays empty when the answer holds no string
// object.
std::string TextOf(CUserMessage& message) {
  DaValueList in{M_GetMessageText}, out;
  Invoke(&message, in, out);
  std::string text;
  GetStringObjectText(out.LookupByKey(PR_Def), text);
  return text;
}

}  // namespace

// Maps each relative path to the file's bytes, or to kFolderEntry for a folder. No test file may
// therefore have that marker as its content, as it would pass for a folder.
FolderContents ContentsOf(const std::string& folder) {
  namespace fs = std::filesystem;
  FolderContents contents;
  const fs::path root(folder);
  for (auto at = fs::recursive_directory_iterator(root); at != fs::recursive_directory_iterator();
       ++at) {
    const std::string relative = fs::relative(at->path(), root).string();
    // Only the metadata folder at the top is left out; one of the same name further down counts as
    // content.
    if (at.depth() == 0 && at->path().filename() == "_QUELVAR") {
      // Skipping the entry alone would not do: the iterator would still descend into the folder on
      // its next step.
      at.disable_recursion_pending();
      continue;
    }
    contents[relative] =
        at->is_directory() ? std::string(kFolderEntry) : ReadFile(at->path().string());
  }
  return contents;
}

void Put(const std::string& folder, const FolderContents& contents, int64_t secondsFromNow) {
  for (const auto& [path, bytes] : contents) {
    const std::string full = folder + "/" + path;
    if (bytes == kFolderEntry) {
      std::filesystem::create_directories(full);
    } else {
      // Parents are made as needed, so the contents need no entries for them.
      std::filesystem::create_directories(std::filesystem::path(full).parent_path());
      WriteFile(full, bytes);
      // Set after the writing, which would change the time again.
      SetFileTime(full, secondsFromNow);
    }
  }
}

// Merges the dated folders into one map with paths relative to each of them. A path found in
// several keeps the bytes read last, and the order of the dated folders is not defined. Without a
// versioning folder the result is empty.
FolderContents VersionsIn(const std::string& folder) {
  FolderContents versions;
  const std::string versioning = folder + "/_QUELVAR/Versioning";
  if (!std::filesystem::is_directory(versioning)) return versions;
  for (const auto& dated : std::filesystem::directory_iterator(versioning))
    for (const auto& [path, bytes] : ContentsOf(dated.path().string()))
      if (bytes != kFolderEntry) versions[path] = bytes;
  return versions;
}

// Compares names first and bytes second, and gives one line for each path that differs. Equal
// folders give an empty list.
std::vector<std::string> Differences(const std::string& left, const std::string& right) {
  const FolderContents a = ContentsOf(left), b = ContentsOf(right);
  std::vector<std::string> differences;
  for (const auto& [path, bytes] : a) {
    const auto other = b.find(path);
    if (other == b.end()) {
      differences.push_back(path + ": only in " + left);
    } else if (other->second != bytes) {
      // Both ends are passed because the lengths may differ. "abc" against "abd" differs at byte
      // 2, and so does "ab" against "abc", where the shorter one ends.
      const auto at =
          std::mismatch(bytes.begin(), bytes.end(), other->second.begin(), other->second.end());
      differences.push_back(path + ": differ at byte " + std::to_string(at.first - bytes.begin()));
    }
  }
  // Shared paths were compared above, so only names missing on the left remain.
  for (const auto& entry : b)
    if (!a.count(entry.first)) differences.push_back(entry.first + ": only in " + right);
  return differences;
}

// Negative seconds give a time in the past. Only the modification time changes; the access time is
// left as it is.
void SetFileTime(const std::string& path, int64_t secondsFromNow) {
  timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  // One "now" for the whole test binary, so that times set one after the
  // other keep their distance however the clock ticks meanwhile.
  static const std::time_t now = std::time(nullptr);
  times[1].tv_sec = now + secondsFromNow;
  // Whole seconds only, so times set with the same offset are exactly equal.
  times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// An empty argument means a folder in the scratch folder, which therefore has to be declared
// before both paths.
FolderPairRun::FolderPairRun(const std::string& left, const std::string& right)
    : m_Left(left.empty() ? m_Scratch / "L" : left),
      m_Right(right.empty() ? m_Scratch / "R" : right) {
  // Existing folders are accepted with their contents, so a later run can use the folders of an
  // earlier one.
  std::filesystem::create_directories(m_Left);
  std::filesystem::create_directories(m_Right);
  CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  runner = Make<CSlnDoProfileSync>();
  profile = Make<CSyncProfileDoc>();
  runner->SetProfileDoc(profile.Peek());
  job = Make<CSlnDoAssocSync>();
  job->m_sGivenName = NewStringObject("Pair");
  // The list a profile window would give the job.
  job->m_UserMessagesPtr = Make<CUserMessages>();
  CTTPtr<CUnivOrderedMap> sides = Make<CUnivOrderedMap>();
  // Left becomes side 0 and right side 1, the numbering SetOneWayFrom counts by.
  for (const std::string& folder : {m_Left, m_Right}) sides->AddTail(DaValue(FolderSide(folder)));
  job->m_SuperTreesPtr = CSPtr(sides.Peek());
  // No notification program: the application's root is not here.
  job->m_Settings->Use_global_action->SetIntValue(0);
  SetWarningRule(kWarningImportantFile, kWarningIgnore);
  SetWarningRule(kWarningDeletion, kWarningIgnore);
  SetWarningRule(kWarningDifferences, kWarningIgnore);
  profile->AddTail(DaValue(CSPtr(job.Peek())));
  // The job is entered twice: in the profile document, and as a child of the runner under its
  // association ID.
  runner->ActivateChildSolution(DaValue(job->m_AssocID), CSPtr(job.Peek()));
  // A run ends when its last tree closed its session.
  m_StopWatch = MakeProbe();
  AddEventHandler(job.Peek(), M_OnAssocStoped, m_StopWatch.Peek());
}

// The run is ended first, while runner and job are still whole. The runner then lets go of the job
// before it is released here, and the global object goes last.
FolderPairRun::~FolderPairRun() {
  Stop();
  runner->RemoveAllChildSolutions();
  job.Release();
  SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
}

void FolderPairRun::SetWarningRule(int32_t kind, int32_t mode) {
  // The rules are read for a run the user started.
  const DaValue saved = job->m_DaDoingAutoSync;
  // Set to 0 just for the lookup and put back before the check below, which would return early on
  // failure.
  job->m_DaDoingAutoSync = DaValue(0);
  auto* rule = dynamic_cast<CIntOptionNode*>(GetManagementWarning(job.Peek(), kind).Peek());
  job->m_DaDoingAutoSync = saved;
  ASSERT_NE(rule, nullptr);
  rule->SetIntValue(mode);
}

// The side is chosen by its position in the job's list. An index outside the list leaves the
// setting untouched.
void FolderPairRun::SetOneWayFrom(int folder) {
  auto* sides = dynamic_cast<CUnivOrderedMap*>(job->m_SuperTreesPtr.Get());
  ASSERT_NE(sides, nullptr);
  int index = 0;
  for (Position at = sides->GetFirstPosition(); at; ++index) {
    auto* side = dynamic_cast<CSyncSuperTreeDoc*>(sides->GetNextValue(at).GetPtr());
    if (index == folder && side) job->m_Settings->winner_tree_id->SetIDValue(side->m_cidTreeID);
  }
}

// The run is over as soon as the probe has counted a stop beyond the number noted at the start, or
// the job is inactive. With 1 stop noted, a count of 2 ends it.
bool FolderPairRun::Busy() const {
  return job.Peek() && m_StopWatch.Peek()->m_nCalls == m_nStopsSeen &&
         job.Peek()->CurrentState() != CSlnDoAssocSync::kInactive;
}

RunEnd FolderPairRun::Synchronise(std::chrono::seconds limit) {
  Start(COMMAND_SYNCHRONIZE);
  // There is no condition of its own here: the run ends by stopping, by its first open question or
  // by the time limit.
  return Serve([] { return false; }, 1, limit);
}

// Returns once the analysis is complete, without waiting for the job to stop. `items` is the least
// number of existing items to expect: too high a number runs into the time limit, too low a one
// may end the wait early.
RunEnd FolderPairRun::Analyse(uint64_t items, std::chrono::seconds limit) {
  Start(COMMAND_ANALYZE);
  return Serve(
      [&] {
        const auto* children = dynamic_cast<const CUnivMap*>(job.Peek()->m_ChildrenMapPtr.Get());
        DaValue key, value;
        Position at = children ? children->GetStartPosition() : nullptr;
        if (at) children->GetNextAssoc(at, key, value);
        // While the job has no children the value stays empty and the cast gives null, so the wait
        // goes on.
        const auto* root = dynamic_cast<const CSlnDoItemSync*>(value.GetPtr());
        // The root item is analysed before its contents are, and a folder's
        // contents are counted only once it was read.
        const auto& counters = job.Peek()->ItemConditionCounters();
        return root && root->CurrentState() == CSlnDoItemSync::kAnalysed &&
               counters[qv::job::kExists] >= items && counters[qv::job::kToBeAnalysed] == 0 &&
               counters[qv::job::kBusy] == 0;
      },
      1, limit);
}

// Does nothing when no run is going, so it may be called again. The stop is carried out on the
// loop, which is pumped for at most 20 seconds.
void FolderPairRun::Stop() {
  if (!Busy()) return;
  Invoke1(job.Peek(), M_SetUserCommand, PR_Def, COMMAND_STOP);
  PumpUntil([&] { return !Busy(); }, std::chrono::seconds(20));
}

// `questions` counts all the open ones, including those left unanswered before. With one still
// open, a call with 1 returns at once.
RunEnd FolderPairRun::Continue(size_t questions) {
  return Serve([] { return false; }, questions, std::chrono::seconds(60));
}

void FolderPairRun::Start(const CID& command) {
  // Both marks are taken before the command, so that messages and stops it causes right away
  // belong to this run.
  m_nFirstLine = MessagesOf(*job.Peek()).size();
  m_nStopsSeen = m_StopWatch.Peek()->m_nCalls;
  Invoke1(job.Peek(), M_SetUserCommand, PR_Def, command);
}

RunEnd FolderPairRun::Serve(const std::function<bool()>& done, size_t questions,
                            std::chrono::seconds limit) {
  RunEnd end = RunEnd::kTimedOut;
  PumpUntil(
      [&] {
        // The end is tested before the questions, so a run that has stopped counts as finished
        // even with questions open. If neither test succeeds in time, the result stays at timed
        // out.
        if (!Busy() || done())
          end = RunEnd::kFinished;
        else if (Questions().size() >= questions)
          end = RunEnd::kAsked;
        else
          return false;
        return true;
      },
      limit);
  return end;
}

// An open question has the question severity, offers an ignore button and has not been answered
// through Answer.
std::vector<CUserMessage*> FolderPairRun::Questions() const {
  std::vector<CUserMessage*> questions;
  for (CUserMessage* message : MessagesOf(*job.Peek())) {
    // Answered messages may still be in the job's list, so they are recognised by identity and
    // skipped.
    if (std::any_of(m_Answered.begin(), m_Answered.end(),
                    [&](const CSPtr& answered) { return answered.Get() == message; }))
      continue;
    CTTPtr<CUserMessageButtons> buttons = message->GetButtons();
    if (message->m_Severity == kQuestionSeverity && buttons.Peek() &&
        buttons->FindButtonByType(COMMAND_IGNORE).Peek())
      questions.push_back(message);
  }
  return questions;
}

bool FolderPairRun::Answer(CUserMessage& question, const CID& command) {
  CTTPtr<CUserMessageButtons> buttons = question.GetButtons();
  const CTTPtr<CUserMessageButton> button =
      buttons.Peek() ? buttons->FindButtonByType(command) : CTTPtr<CUserMessageButton>();
  // Without such a button nothing is pressed and the question stays open.
  if (!button.Peek()) return false;
  // Noted before the press, so that Questions leaves it out whatever the press sets off.
  m_Answered.emplace_back(&question);
  DaValueList in{M_ButtonPressed}, out;
  Invoke(button.Peek(), in, out);
  return true;
}

std::vector<std::string> FolderPairRun::Lines() const {
  std::vector<std::string> lines;
  const std::vector<CUserMessage*> messages = MessagesOf(*job.Peek());
  // Begins at the count noted by Start: with 5 messages then and 7 now, the entries 5 and 6 are
  // returned.
  for (size_t i = m_nFirstLine; i < messages.size(); ++i) lines.push_back(TextOf(*messages[i]));
  return lines;
}

std::string FolderPairRun::AllLines() const {
  std::string all;
  for (const std::string& line : Lines()) all += line + "\n";
  return all;
}

}  // namespace qv::test
