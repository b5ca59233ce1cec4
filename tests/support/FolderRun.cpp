/*
 * Builds a sync job over some folders and drives it by turning the message loop until a condition
 * holds or time runs out. Command() notes the ended sessions, the stop count and the last message
 * before it sends a command; the waits for a run's end, Busy() and Lines() measure against those
 * notes, so a command has to come first. Serve() also returns when the run asks questions, which a
 * test can answer before it goes on with Continue(). The free functions write, date and compare
 * the folders' files.
 */
#include "tests/support/FolderRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "attributes/ItemId.h"
#include "engine/controller/ConditionCounters.h"
#include "engine/decisions/Warnings.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/operations/OperationErrorRules.h"
#include "framework/core/Invoke.h"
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

// Even states count as settled. WaitForRoot() keeps waiting on an odd one, even when its number is
// already past the target.
bool IsSettled(int32_t state) { return (state & 1) == 0; }

}  // namespace

// Parent folders are made as needed, so the map need not name them. The time is set on files
// alone, not on folder entries.
void Put(const std::string& folder, const FolderContents& contents, int64_t secondsFromNow) {
  for (const auto& [path, bytes] : contents) {
    const std::string full = folder + "/" + path;
    if (bytes == kFolderEntry) {
      std::filesystem::create_directories(full);
    } else {
      std::filesystem::create_directories(std::filesystem::path(full).parent_path());
      WriteFile(full, bytes);
      SetFileTime(full, secondsFromNow);
    }
  }
}

// Merges the folders below Versioning into one map keyed by the path inside each. A path kept in
// several of them appears once, with the bytes of whichever was listed last.
FolderContents VersionsIn(const std::string& folder) {
  FolderContents versions;
  const std::string versioning = folder + "/_QUELVAR/Versioning";
  if (!std::filesystem::is_directory(versioning)) return versions;
  for (const auto& dated : std::filesystem::directory_iterator(versioning))
    for (const auto& [path, bytes] : ContentsOf(dated.path().string()))
      if (bytes != kFolderEntry) versions[path] = bytes;
  return versions;
}

// The first pass reports what the right side lacks or holds differently, the second just what the
// left side lacks, so no path is reported twice.
std::vector<std::string> Differences(const std::string& left, const std::string& right) {
  const FolderContents a = ContentsOf(left), b = ContentsOf(right);
  std::vector<std::string> differences;
  for (const auto& [path, bytes] : a) {
    const auto other = b.find(path);
    if (other == b.end()) {
      differences.push_back(path + ": only in " + left);
    } else if (other->second != bytes) {
      // Stops at the end of the shorter one: "abc" against "abcd" differs at byte 3.
      const auto at =
          std::mismatch(bytes.begin(), bytes.end(), other->second.begin(), other->second.end());
      differences.push_back(path + ": differ at byte " + std::to_string(at.first - bytes.begin()));
    }
  }
  for (const auto& entry : b)
    if (!a.count(entry.first)) differences.push_back(entry.first + ": only in " + right);
  return differences;
}

void SetFileTime(const std::string& path, int64_t secondsFromNow) {
  timespec times[2];
  // Leaves the access time as it is; the seconds beside this marker are ignored.
  times[0].tv_nsec = UTIME_OMIT;
  // One "now" for the whole test binary, so that times set one after the
  // other keep their distance however the clock ticks meanwhile.
  static const std::time_t now = std::time(nullptr);
  times[1].tv_sec = now + secondsFromNow;
  times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

FolderRun::FolderRun(const std::vector<std::string>& folders) {
  runner = MakeNewObject<CSlnDoProfileSync>();
  profile = MakeNewObject<CSyncProfileDoc>();
  runner->SetProfileDoc(profile.Peek());
  job = MakeNewObject<CStepRecordingJob>();
  PrepareJob(*job.Peek());
  job->m_sGivenName = NewStringObject("Photos");
  CTTPtr<CUnivOrderedMap> sides = MakeNewObject<CUnivOrderedMap>();
  for (const std::string& folder : folders) {
    // A name starting with "/" is used as it stands, any other is placed in the scratch folder.
    // The name must not be empty, since its first character is read.
    m_Folders.push_back(folder.front() == '/' ? folder : m_Scratch / folder);
    std::filesystem::create_directories(m_Folders.back());
    CTTPtr<CSyncSuperTreeDoc> superTree = MakeNewObject<CSyncSuperTreeDoc>();
    CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
    EXPECT_TRUE(tree->ChangePath(m_Folders.back())) << m_Folders.back();
    tree->SetDeviceState(CSyncTreeDoc::kDevicePresent);
    superTree->AddTail(DaValue(tree));
    sides->AddTail(DaValue(superTree));
    superTrees.push_back(superTree);
  }
  job->m_SuperTreesPtr = sides;
  profile->AddTail(DaValue(CSPtr(job.Peek())));
  runner->ActivateChildSolution(DaValue(job->m_AssocID), CSPtr(job.Peek()));
  // A run ends when its last tree closed its session.
  m_StopWatch = MakeProbe();
  // Busy() compares this probe's call count with the one Command() noted.
  AddEventHandler(job.Peek(), M_OnAssocStoped, m_StopWatch.Peek());
}

// A run still going is stopped and cleaned up before the objects are released. The storage calls
// are checked last, so those made while stopping count too.
FolderRun::~FolderRun() {
  Stop();
  CleanUp();
  runner->RemoveAllChildSolutions();
  job.Release();
  profile.Release();
  runner.Release();
  EXPECT_EQ(m_StorageThreads.CallsOnLoopThread(), std::vector<std::string>{})
      << "calls that reached a folder's storage on the loop's thread";
  EXPECT_EQ(m_StorageThreads.Overlaps(), 0u) << "calls of one storage that ran at once";
}

// Makes one level, so the parent must already exist in each folder.
void FolderRun::MakeFolder(const std::string& relative) const {
  for (const std::string& folder : m_Folders)
    std::filesystem::create_directory(folder + "/" + relative);
}

void FolderRun::MakeFile(const std::string& relative, const std::string& content) const {
  for (const std::string& folder : m_Folders) WriteFile(folder + "/" + relative, content);
}

CID FolderRun::KeyOf(const std::string& name) const {
  CID key = NullCID;
  EXPECT_EQ(AttributeIDFromName(name.c_str(), &key, false), S_OK);
  return key;
}

void FolderRun::SetWarningRule(int32_t kind, int32_t mode) {
  // The rules are read for a run the user started.
  const DaValue saved = job->m_DaDoingAutoSync;
  job->m_DaDoingAutoSync = DaValue(0);
  auto* rule = dynamic_cast<CIntOptionNode*>(GetManagementWarning(job.Peek(), kind).Peek());
  // Put back before the assertion, which returns from this function at once when it fails and
  // would leave the job changed.
  job->m_DaDoingAutoSync = saved;
  ASSERT_NE(rule, nullptr);
  rule->SetIntValue(mode);
}

void FolderRun::IgnoreWarnings() {
  for (const int32_t kind :
       std::initializer_list<int32_t>{kWarningImportantFile, kWarningDeletion, kWarningDifferences})
    SetWarningRule(kind, kWarningIgnore);
}

void FolderRun::UseDefaultFilters() {
  COptionNode* filters = job->m_Settings->PermitionFilter.Peek();
  ASSERT_NE(filters, nullptr);
  CreateDefaultPermitionFilterNode(filters, 0);
  CreateDefaultPermitionFilterNode(filters, 1);
}

// The index follows the order of the constructor's list, 0 being the first folder. The cast turns
// a negative index into a huge number, so the assertion refuses that as well.
void FolderRun::SetOneWayFrom(int folder) {
  ASSERT_LT(static_cast<size_t>(folder), superTrees.size());
  job->m_Settings->winner_tree_id->SetIDValue(superTrees[folder]->m_cidTreeID);
}

// Takes the first entry of the job's child map whatever its key, and gives null while there is
// none.
CSlnDoItemSync* FolderRun::RootItem() const {
  const auto* children = dynamic_cast<const CUnivMap*>(job.Peek()->m_ChildrenMapPtr.Get());
  DaValue key, value;
  Position at = children ? children->GetStartPosition() : nullptr;
  if (!at) return nullptr;
  children->GetNextAssoc(at, key, value);
  return dynamic_cast<CSlnDoItemSync*>(AsSolution(value));
}

// Looks one level down, so a/b is Item("b", Item("a")). A null folder means the root: if "a" is
// not there, that call looks for "b" in the root instead.
CSlnDoItemSync* FolderRun::Item(const std::string& name, CSlnDoItemSync* folder) const {
  if (!folder) folder = RootItem();
  CSlnDoChildrenSync* children = folder ? folder->m_SlnDoChildrenSyncPtr.Peek() : nullptr;
  return children ? dynamic_cast<CSlnDoItemSync*>(
                        AsSolution(DaValue(children->GetChildSolution(DaValue(KeyOf(name))))))
                  : nullptr;
}

// States are compared as numbers, so a root further on than asked also passes, as does one at 0.
// No item may be busy either.
bool FolderRun::WaitForRoot(int32_t state) {
  return PumpUntil(
      [&] {
        const CSlnDoItemSync* root = RootItem();
        return root && IsSettled(root->CurrentState()) &&
               (root->CurrentState() >= state || root->CurrentState() == 0) &&
               job->ItemConditionCounters()[qv::job::kBusy] == 0;
      },
      std::chrono::seconds(60));
}

void FolderRun::Command(const CID& command) {
  // These notes are taken before the command goes out. Taken afterwards, they could already
  // include a session or stop the command brought about, and the waits would miss it.
  m_EndedRuns = job->CompletedSyncSessions();
  m_LastLineBefore = LastMessageOf(*job.Peek());
  m_nStopsSeen = m_StopWatch.Peek()->m_nCalls;
  m_bCommanded = true;
  Invoke1(job.Peek(), M_SetUserCommand, PR_Def, command);
}

// Returns once the root item has got there, which may be before the sessions are closed;
// RunToEnd() waits for those.
bool FolderRun::Run(const CID& command) {
  Command(command);
  return WaitForRoot(command == COMMAND_ANALYZE ? CSlnDoItemSync::kAnalysed
                                                : CSlnDoItemSync::kSynchronised);
}

// Needs a session completed since Command() and no tree session left open: with 2 completed at the
// command, the count must reach 3.
bool FolderRun::WaitForEnd() {
  return PumpUntil(
      [&] {
        const CUnivMap* open = job->m_OpenSessionTreesPtr.Peek();
        return job->CompletedSyncSessions() > m_EndedRuns && (!open || open->GetKeyCount() == 0);
      },
      std::chrono::seconds(60));
}

bool FolderRun::WaitUntilIdle() {
  return PumpUntil(
      [&] { return job->m_bStopping == 0 && job->ItemConditionCounters()[qv::job::kExists] == 0; },
      std::chrono::seconds(60));
}

bool FolderRun::RunToEnd(const CID& command) {
  Command(command);
  return WaitForEnd();
}

// Sends no command, so the end it waits for is counted from the last Command(). If the root does
// not get there, the end is not waited for.
bool FolderRun::Finalise() {
  job->SetChildrenTargetState(CSlnDoAssocSync::kFinalise);
  return WaitForRoot(CSlnDoItemSync::kFinalised) && WaitForEnd();
}

void FolderRun::CleanUp() { job->CleanAssociationAfterStop(); }

// False before the first command, so destroying an unused run sends no stop. After a command it
// turns false when the stop event has fired or the job is inactive.
bool FolderRun::Busy() const {
  return m_bCommanded && job.Peek() && m_StopWatch.Peek()->m_nCalls == m_nStopsSeen &&
         job.Peek()->CurrentState() != CSlnDoAssocSync::kInactive;
}

RunEnd FolderRun::Synchronise(std::chrono::seconds limit) {
  Command(COMMAND_SYNCHRONIZE);
  return Serve([] { return false; }, 1, limit);
}

// kFinished means either that the counters show the analysis complete or that the run stopped
// before that.
RunEnd FolderRun::Analyse(uint64_t items, std::chrono::seconds limit) {
  Command(COMMAND_ANALYZE);
  return Serve(
      [&] {
        const CSlnDoItemSync* root = RootItem();
        // The root item is analysed before its contents are, and a folder's
        // contents are counted only once it was read.
        const auto& counters = job.Peek()->ItemConditionCounters();
        return root && root->CurrentState() == CSlnDoItemSync::kAnalysed &&
               counters[qv::job::kExists] >= items && counters[qv::job::kToBeAnalysed] == 0 &&
               counters[qv::job::kBusy] == 0;
      },
      1, limit);
}

void FolderRun::Stop() {
  if (!Busy()) return;
  Invoke1(job.Peek(), M_SetUserCommand, PR_Def, COMMAND_STOP);
  // The result is not looked at: after 20 seconds this returns even if the run is still busy.
  PumpUntil([&] { return !Busy(); }, std::chrono::seconds(20));
}

// `questions` is how many unanswered questions to wait for: with 2, a single open one does not end
// the wait.
RunEnd FolderRun::Continue(size_t questions) {
  return Serve([] { return false; }, questions, std::chrono::seconds(60));
}

RunEnd FolderRun::Serve(const std::function<bool()>& done, size_t questions,
                        std::chrono::seconds limit) {
  RunEnd end = RunEnd::kTimedOut;
  PumpUntil(
      [&] {
        // The end is tested first, so a run that stopped with a question still open gives
        // kFinished, not kAsked.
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

std::vector<CUserMessage*> FolderRun::Questions() const {
  // A run adds its messages one by one while the loop turns, and the wait
  // asks at every turn: reading every message each time made a run of many
  // items quadratic. Messages added at the end are read alone; any other
  // change to the list reads it all again.
  const CUserMessages* list = job.Peek() ? job.Peek()->m_UserMessagesPtr.Peek() : nullptr;
  const size_t count = list ? static_cast<size_t>(list->GetCount()) : 0;
  std::vector<CFunc*> added;
  bool appended = count >= m_nLookedAt;
  if (appended) {
    // Reads the new entries backwards from the tail. With 10 looked at and 12 now, it takes two,
    // and the entry before them must be the one that was last then; otherwise the list changed
    // elsewhere. On the first call both are null and match.
    Position at = list ? list->GetLastPosition() : nullptr;
    for (size_t i = m_nLookedAt; i < count && at; ++i)
      added.push_back(list->GetPrevValue(at).GetPtr());
    const CFunc* before = at ? list->GetValueAt(at).GetPtr() : nullptr;
    appended = added.size() == count - m_nLookedAt && before == m_pLastLookedAt.Get();
    // Gathered last to first, so turned round to keep the list's order in m_Asked.
    std::reverse(added.begin(), added.end());
  }
  if (!appended) {
    m_Asked.clear();
    added.clear();
    for (Position at = list ? list->GetFirstPosition() : nullptr; at;)
      added.push_back(list->GetNextValue(at).GetPtr());
  }
  for (CFunc* value : added) {
    auto* message = dynamic_cast<CUserMessage*>(value);
    if (!message || message->m_Severity != kQuestionSeverity) continue;
    CTTPtr<CUserMessageButtons> buttons = message->GetButtons();
    if (buttons.Peek() && buttons->FindButtonByType(COMMAND_IGNORE).Peek())
      m_Asked.push_back(message);
  }
  m_nLookedAt = count;
  m_pLastLookedAt = count ? CSPtr(list->GetValueAt(list->GetLastPosition()).GetPtr()) : CSPtr();

  // Answered questions are filtered out here rather than removed from m_Asked, because reading the
  // whole list again would bring them back.
  std::vector<CUserMessage*> questions;
  for (CUserMessage* message : m_Asked)
    if (std::none_of(m_Answered.begin(), m_Answered.end(),
                     [&](const CSPtr& answered) { return answered.Get() == message; }))
      questions.push_back(message);
  return questions;
}

// Without a button for the command it returns false, and the question stays open.
bool FolderRun::Answer(CUserMessage& question, const CID& command) {
  CTTPtr<CUserMessageButtons> buttons = question.GetButtons();
  const CTTPtr<CUserMessageButton> button =
      buttons.Peek() ? buttons->FindButtonByType(command) : CTTPtr<CUserMessageButton>();
  if (!button.Peek()) return false;
  // Noted before the press, so a Questions() call made while the press is handled already leaves
  // it out.
  m_Answered.emplace_back(&question);
  DaValueList in{M_ButtonPressed}, out;
  Invoke(button.Peek(), in, out);
  return true;
}

std::vector<std::string> FolderRun::Lines() const { return TextsSince(*job.Peek(), m_LastLineBefore); }

// Searches line by line, so a part that runs over a line's end is not found.
bool FolderRun::AnyLineHas(std::string_view part) const {
  const std::vector<std::string> lines = Lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

std::string FolderRun::AllLines() const {
  std::string all;
  for (const std::string& line : Lines()) all += line + "\n";
  return all;
}

}  // namespace qv::test
