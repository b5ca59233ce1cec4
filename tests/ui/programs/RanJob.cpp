/*
 * Builds a job of two folders on disk and runs it twice, so that the second run meets new files, a
 * file changed on both sides and one too large to write. The constructor does all of it in order:
 * folders, profile and job, paths, activation, answers given in advance, then the two runs. An
 * early return at any step leaves the result flag false, which is how a caller learns of a
 * failure.
 */
#include "tests/ui/programs/RanJob.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <vector>

#include "engine/decisions/Warnings.h"
#include "engine/documents/JobTrees.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/operations/OperationErrorRules.h"
#include "framework/core/Invoke.h"
#include "framework/values/StringObjects.h"
#include "messages/ErrorGroups.h"
#include "platform/ErrorCodes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"

namespace {

namespace fs = std::filesystem;

// The run's own files (its state, its versions) stay below this size.
constexpr rlim_t kLargestWrite = 100 * 1024;

void Write(const std::string& path, std::string_view bytes, std::chrono::minutes age) {
  qv::test::WriteFile(path, bytes);
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

}  // namespace

RanJob::RanJob(const std::string& folder)
    : m_spRunner(CreateObjectByClassKey(CSlnDoProfileSync::ClassKey())) {
  // The run words its messages in the shipped English texts; the windows
  // show text keys as before.
  const qv::test::EnglishTexts texts;
  const std::string left = folder + "/left", right = folder + "/right";
  fs::create_directories(left);
  fs::create_directories(right);
  CTTPtr<CSyncProfileDoc> profile(CreateObjectByClassKey(CSyncProfileDoc::ClassKey()));
  if (!m_spRunner.Peek() || !profile.Peek()) return;
  m_spRunner->SetProfileDoc(profile.Peek());
  m_spJob = m_spRunner->CreateNewAssociation();
  if (!m_spJob.Peek()) return;
  m_spJob->m_sGivenName = NewStringObject("Photos");
  std::vector<CSyncTreeDoc*> trees;
  // Gathers the trees in the order they are visited: the first gets the left folder, the second
  // the right one.
  ForEachTree(*m_spJob.Peek(), [&](CSyncTreeDoc& tree) {
    trees.push_back(&tree);
    return true;
  });
  // The job knows what it can do from its folders when it becomes active.
  if (trees.size() != 2 || !trees[0]->ChangePath(left) || !trees[1]->ChangePath(right)) return;
  profile->AddTail(DaValue(CSPtr(m_spJob.Peek())));
  m_spRunner->ActivateAssociation(m_spJob.Peek());
  AnswerEverythingInAdvance();

  // The first run makes the folders alike, the second finds what changed since.
  for (const char* name : {"kept.txt", "both.txt"})
    Write(left + "/" + name, name, std::chrono::hours(2));
  // Without a completed first run there would be no common state, and the edits below would not
  // count as changes since then.
  if (!Synchronise()) return;
  // Ten minutes against one: the right side holds the later change.
  Write(left + "/both.txt", "the left's older change", std::chrono::minutes(10));
  Write(right + "/both.txt", "the right's later change", std::chrono::minutes(1));
  Write(left + "/new on the left.txt", "new", std::chrono::minutes(5));
  Write(right + "/new on the right.txt", "new", std::chrono::minutes(5));
  // 2 * 100 * 1024 is 204800 bytes, twice what the limit below lets a file have.
  Write(left + "/too large.bin", std::string(2 * kLargestWrite, 'x'), std::chrono::minutes(5));
  // Set only now, because the large file itself has to be written first. It stays in force until
  // the constructor returns and so covers the whole second run.
  const qv::test::FileSizeLimit limit(kLargestWrite);
  m_bRan = Synchronise();
}

RanJob::~RanJob() {
  // The runner is null when it could not be created.
  if (m_spRunner.Peek()) m_spRunner->RemoveAllChildSolutions();
}

void RanJob::AnswerEverythingInAdvance() {
  CSlnDoAssocSync* job = m_spJob.Peek();
  for (const int32_t kind : {kWarningImportantFile, kWarningDeletion, kWarningDifferences})
    if (const COptionNodePtr rule = GetManagementWarning(job, kind); rule.Peek())
      rule.Peek()->ResetValue(std::to_string(qv::kWarningIgnore));
  // What a full disk answers, and a file beyond the size limit.
  for (const int error : {ENOSPC, EFBIG}) {
    // The rules are kept by error group, so each errno value is turned into a result code and that
    // into its group.
    const uint32_t failure = static_cast<uint32_t>(qv::HResultFromErrno(error));
    if (const COptionNodePtr rule = GetManagementError(job, GetErrorGroupByCode(failure));
        rule.Peek())
      rule.Peek()->ResetValue(std::to_string(kHandlingSkip));
  }
}

bool RanJob::Synchronise() {
  CSlnDoAssocSync* job = m_spJob.Peek();
  // Counted before the command is given, so that only a session completed after it satisfies the
  // wait.
  const int64_t ended = job->CompletedSyncSessions();
  Invoke1(job, M_SetUserCommand, PR_Def, COMMAND_SYNCHRONIZE);
  return PumpUntil([&] {
    const CUnivMap* open = job->m_OpenSessionTreesPtr.Peek();
    // A completed session is not enough: the map of open session trees must also be absent or
    // empty before the run counts as over.
    return job->CompletedSyncSessions() > ended && (!open || open->GetKeyCount() == 0);
  });
}
