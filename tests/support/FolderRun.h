// A real job over scratch (or given) folders inside a profile runner, run
// the way the user runs it ("M_SetUserCommand"), its decisions and
// operations on the local file system, in a scratch home with its own trace
// list. Every state change of an item controller is recorded in order.
// Between runs the test edits the folders; after a run it compares them
// byte for byte and answers the questions the run asks. Every call that
// reaches a folder's storage must run on the job's worker, never on the
// loop's thread, and never beside another call of that storage, as a
// remote session needs: the job's end checks it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/controller/SlnDoItemSync.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoProfileSync.h"
#include "messages/UserMessage.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/FolderContents.h"
#include "tests/support/RunTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/StorageThreadWatch.h"
#include "tests/support/TraceTestSupport.h"

namespace qv::test {

// The first run's files are two hours old, so that no later time falls
// within two seconds of theirs by chance.
inline constexpr int64_t kBaseTime = -7200;

// Writes the contents below the folder (folders first), each file's time
// `secondsFromNow`.
void Put(const std::string& folder, const FolderContents& contents, int64_t secondsFromNow = 0);
// The versions kept in the folder's "_QUELVAR/Versioning/<date time>/",
// by their path below the folder, whatever their date folder.
FolderContents VersionsIn(const std::string& folder);

// Where the two folders differ, as cmp would tell of each pair of files:
// "path: only in <folder>" or "path: differ at byte N"; empty when alike.
std::vector<std::string> Differences(const std::string& left, const std::string& right);

// The file's modification time, seconds from now (negative: in the past);
// "now" is the time of the first call, the same for every later one.
void SetFileTime(const std::string& path, int64_t secondsFromNow);

enum class RunEnd {
  kFinished,  // the job is idle again
  kAsked,     // a question waits for its answer, the run holds
  kTimedOut,
};

class FolderRun {
 public:
  // One folder of the job per entry, in this order: an absolute path is
  // that folder, any other name a folder made below the scratch folder.
  explicit FolderRun(const std::vector<std::string>& folders = {"left", "right"});
  ~FolderRun();
  FolderRun(const FolderRun&) = delete;
  FolderRun& operator=(const FolderRun&) = delete;

  std::string Folder(size_t index) const { return m_Folders.at(index); }
  // The first and the second folder, or a path below them.
  std::string L(const std::string& relative = {}) const { return Under(Folder(0), relative); }
  std::string R(const std::string& relative = {}) const { return Under(Folder(1), relative); }
  // The folder or file in every folder.
  void MakeFolder(const std::string& relative) const;
  void MakeFile(const std::string& relative, const std::string& content = "x") const;
  CID KeyOf(const std::string& name) const;

  // The job's rules for manual runs: 0 stop, 1 ask, 2 ignore, 3 exclude;
  // kinds 0 conflicts and important files, 1 deletions, 2 differences.
  void SetWarningRule(int32_t kind, int32_t mode);
  // Every rule "ignore", for tests of what a run does past its warnings.
  void IgnoreWarnings();
  // The include filters a job made in the profile starts with: files and
  // folders, each of any name that is not hidden.
  void UseDefaultFilters();
  // Folder 0 (L) or 1 (R) leads: the other follows it.
  void SetOneWayFrom(int folder);

  // The command as the user gives it ("M_SetUserCommand").
  void Command(const CID& command);
  // Gives the command and serves the loop until every item has settled at
  // the command's target (the root item at least); false when not in time.
  bool Run(const CID& command);
  // Gives the command and serves the loop until the run ended: its last tree
  // closed its session. False when it has not in time.
  bool RunToEnd(const CID& command);
  // Serves the loop until the run of the last command ended; false when it
  // has not in time.
  bool WaitForEnd();
  // Serves the loop until a stop closed every session and the job has no
  // item; false when not in time.
  bool WaitUntilIdle();
  // The items go to their final state, the trees write their metadata and
  // close their sessions.
  bool Finalise();
  // The job leaves the run as a stop leaves it.
  void CleanUp();

  // Starts a synchronisation and serves the loop until it ends or asks.
  RunEnd Synchronise(std::chrono::seconds limit = std::chrono::seconds(60));
  // Starts an analysis and serves the loop until every item is analysed,
  // at least `items` of them (kFinished), or a question waits; the sessions
  // stay open until Stop.
  RunEnd Analyse(uint64_t items = 0, std::chrono::seconds limit = std::chrono::seconds(60));
  // Stops the job and serves the loop until its trees closed their sessions.
  void Stop();
  // Serves the loop on (after an answer) until the run ends or that many
  // questions wait.
  RunEnd Continue(size_t questions = 1);
  // The waiting questions (severity 6000) in the order they came.
  std::vector<CUserMessage*> Questions() const;
  // Presses the question's button for the command; false without such a button.
  bool Answer(CUserMessage& question, const CID& command);

  // The job's message texts since the last command, in order.
  std::vector<std::string> Lines() const;
  std::string AllLines() const;
  // Whether one of those texts holds the part.
  bool AnyLineHas(std::string_view part) const;

  // Which threads the calls that reached the folders' storages ran on.
  const StorageThreadWatch& StorageThreads() const { return m_StorageThreads; }

  CSlnDoItemSync* RootItem() const;
  // The item controller of a name below a folder item (the root when null).
  CSlnDoItemSync* Item(const std::string& name, CSlnDoItemSync* folder = nullptr) const;

  // The destructor releases the job and its runner before the scratch home goes.
  ScopedTraceMessages trace;
  CTTPtr<CSlnDoProfileSync> runner;
  CTTPtr<CSyncProfileDoc> profile;
  CTTPtr<CStepRecordingJob> job;
  std::vector<CTTPtr<CSyncSuperTreeDoc>> superTrees;

 private:
  static std::string Under(const std::string& folder, const std::string& relative) {
    return relative.empty() ? folder : folder + "/" + relative;
  }
  bool WaitForRoot(int32_t state);
  bool Busy() const;
  // Serves the loop until the run ends or `done` holds (kFinished), or that
  // many questions wait (kAsked).
  RunEnd Serve(const std::function<bool()>& done, size_t questions, std::chrono::seconds limit);

  ScratchHome m_Home;
  ScratchFolder m_Scratch;
  ScopedBackgroundOperation m_Background;
  StorageThreadWatch m_StorageThreads;
  std::vector<std::string> m_Folders;
  int64_t m_EndedRuns = 0;
  CSPtr m_LastLineBefore;  // the job's last message before the command
  CTTPtr<CCallbackProbe> m_StopWatch;
  int m_nStopsSeen = 0;
  // A job the test moved on by itself, with no command, has no run to stop.
  bool m_bCommanded = false;
  // Answered questions may stay in the list; they wait no more. Held, so
  // that no new message takes an answered one's place.
  std::vector<CSPtr> m_Answered;
  // The questions among the messages looked at so far, how many messages
  // that was and the last of them (compared, never followed): while a run
  // only adds messages, a look reads just the new ones.
  mutable std::vector<CUserMessage*> m_Asked;
  mutable size_t m_nLookedAt = 0;
  // Held: a message taken out of the list since must not come back at its
  // address as the same one.
  mutable CSPtr m_pLastLookedAt;
};

}  // namespace qv::test
