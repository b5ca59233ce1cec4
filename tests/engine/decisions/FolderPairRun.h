// A real job over two scratch folders L and R inside a profile runner, run
// the way the user runs it ("M_SetUserCommand"), its decisions and
// operations on the local file system, in a scratch home. Between runs the
// test edits the folders; after a run it compares them byte for byte and
// answers the questions the run asks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/ProfileDocuments.h"
#include "engine/SlnDoChildrenSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "messages/UserMessage.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/TraceTestSupport.h"

namespace qv::test {

// What a folder holds, below it, by relative path: a file's bytes, "<dir>"
// for a folder. The job's own "_QUELVAR" folder is left out.
using FolderContents = std::map<std::string, std::string>;
FolderContents ContentsOf(const std::string& folder);

// A file's contents in a FolderContents.
inline constexpr const char* kFolderEntry = "<dir>";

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

class FolderPairRun {
 public:
  // The folders are made below the scratch folder unless given.
  explicit FolderPairRun(const std::string& left = {}, const std::string& right = {});
  ~FolderPairRun();
  FolderPairRun(const FolderPairRun&) = delete;
  FolderPairRun& operator=(const FolderPairRun&) = delete;

  std::string L(const std::string& relative = {}) const { return Under(m_Left, relative); }
  std::string R(const std::string& relative = {}) const { return Under(m_Right, relative); }

  // The job's rules for manual runs: 0 stop, 1 ask, 2 ignore, 3 exclude;
  // kinds 0 conflicts and important files, 1 deletions, 2 differences.
  void SetWarningRule(int32_t kind, int32_t mode);
  // Folder 0 (L) or 1 (R) leads: the other follows it.
  void SetOneWayFrom(int folder);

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

  // The job's message texts of the last run, in order.
  std::vector<std::string> Lines() const;
  std::string AllLines() const;

  CTTPtr<CSlnDoProfileSync> runner;
  CTTPtr<CSyncProfileDoc> profile;
  CTTPtr<CSlnDoAssocSync> job;

 private:
  static std::string Under(const std::string& folder, const std::string& relative) {
    return relative.empty() ? folder : folder + "/" + relative;
  }
  bool Busy() const;
  void Start(const CID& command);
  // Serves the loop until the run ends or `done` holds (kFinished), or that
  // many questions wait (kAsked).
  RunEnd Serve(const std::function<bool()>& done, size_t questions, std::chrono::seconds limit);

  ScratchHome m_Home;
  ScopedTraceMessages m_Trace;
  ScratchFolder m_Scratch;
  std::string m_Left, m_Right;
  size_t m_nFirstLine = 0;
  CTTPtr<CCallbackProbe> m_StopWatch;
  int m_nStopsSeen = 0;
  // Answered questions may stay in the list; they wait no more. Held, so
  // that no new message takes an answered one's place.
  std::vector<CSPtr> m_Answered;
};

}  // namespace qv::test
