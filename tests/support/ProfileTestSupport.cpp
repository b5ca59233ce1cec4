/*
 * Runs a profile runner inside a test and records the events it fires. ProfileTest moves the base
 * folder into its scratch home, Start subscribes the recorder and hangs the runner under the host,
 * and Stop takes it off again. JobAt and AddJob work through the runner, so they need Start first,
 * while WriteProfile puts a file in place without one. RenameCounter watches a folder on its own
 * and shares no state with the rest.
 */
#include "tests/support/ProfileTestSupport.h"

#include <fcntl.h>

#include "engine/job/SlnDoAssocSync.h"
#include "framework/errors/GeneralError.h"
#include "tests/support/LoopRunner.h"

QV_REGISTER_CLASS(CProfileEventRecorder)

void CProfileEventRecorder::Follow(CFunc* runner) {
  for (const CID& event :
       {M_OnSyncProfileChanged, M_OnNewProfileUserMessage, M_OnStatusAttributeChanged,
        M_OnAssocStatusAttributeChange, M_OnSyncGroupChanged, M_OnNewJobCreated, M_OnJobSelected,
        M_OnJobDeleted, M_OnJobsReordered})
    AddEventHandler(runner, event, this);
}

void CProfileEventRecorder::MethodNotFound(DaValueList& in, DaValueList&) {
  // The event's key is the last value of the list, and the recorded list keeps it there. An empty
  // list is recorded under NullCID.
  const CID method = in.Count() > 0 ? in.Last().GetKey() : NullCID;
  events.push_back({method, in});
  // The event is already recorded here, so a test still finds it when its handling leaves an
  // error.
  if (method == failOn) AddGeneralError("a window failed");
}

std::vector<DaValueList> CProfileEventRecorder::Of(const CID& method) const {
  std::vector<DaValueList> found;
  for (const Event& event : events)
    if (event.method == method) found.push_back(event.in);
  return found;
}

std::vector<CID> CProfileEventRecorder::Order() const {
  std::vector<CID> order;
  for (const Event& event : events) order.push_back(event.method);
  return order;
}

namespace qv::test {

RenameCounter::RenameCounter(const std::string& folder, std::string name)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
  // The folder has to exist before it can be watched.
  std::filesystem::create_directories(folder);
  inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
}

RenameCounter::~RenameCounter() { close(fd_); }

int RenameCounter::Count() {
  alignas(inotify_event) char buffer[4096];
  // The descriptor does not block, so read fails once the queue is empty and ends the loop. The
  // count carries over between calls: two matching renames, a call, one more rename and a call
  // give 2, then 3.
  for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0 && name_ == event->name) ++count_;
      // Records vary in size: len is the length of the padded name behind the fixed header.
      at += sizeof(inotify_event) + event->len;
    }
  }
  return count_;
}

ProfileSurroundings::ProfileSurroundings() {
  // A background object that is already there stays in use, and ownsBackground stays false so that
  // the destructor leaves it alone.
  if (CBackgroundOperation::Find()) return;
  CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  ownsBackground = true;
}

ProfileSurroundings::~ProfileSurroundings() {
  if (ownsBackground) SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
}

ProfileTest::ProfileTest() {
  std::filesystem::create_directories(home / "install");
  CThreadGlobals::Instance().SetBaseFolder(home / "install");
}

ProfileTest::~ProfileTest() {
  // This runs before any member is destroyed, so the host and the surroundings still exist while
  // the runner is detached. A runner without a parent needs no Stop.
  if (runner.Peek() && runner.Peek()->m_ParentSolutionPtr) Stop();
  runner.Release();
  CThreadGlobals::Instance().SetBaseFolder(previousBase);
}

CSlnDoProfileSync* ProfileTest::Start() {
  runner = CTTPtr<CSlnDoProfileSync>(CreateObjectByClassKey(CSlnDoProfileSync::ClassKey()));
  // Following comes before activation, so that events fired during activation are recorded too.
  recorder->Follow(runner.Peek());
  static_cast<CSlnBase*>(host.Get())
      ->ActivateChildSolution(DaValue(C_CSlnDoProfileSync), CSPtr(runner.Peek()));
  return runner.Peek();
}

void ProfileTest::Stop() {
  static_cast<CSlnBase*>(host.Get())->RemoveChildSolution(DaValue(C_CSlnDoProfileSync));
}

void ProfileTest::RunDeferredCalls() { ServeDeferredCalls(); }

void ProfileTest::WriteProfile(const std::string& path, const std::string& jobName) {
  CTTPtr<CSyncProfileDoc> profile(CreateObjectByClassKey(CSyncProfileDoc::ClassKey()));
  CTTPtr<CSlnDoAssocSync> job(CreateObjectByClassKey(CSlnDoAssocSync::ClassKey()));
  job->m_sGivenName = NewStringObject(jobName);
  profile->AddTail(DaValue(CSPtr(job.Peek())));
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // A failed save marks the test as failed but returns only from this helper; the caller carries
  // on.
  ASSERT_TRUE(SaveObjectTreeToFile(path, DaValue(CSPtr(profile.Peek())), 1));
}

std::vector<std::string> ProfileTest::JobNames() const {
  std::vector<std::string> names;
  CSyncProfileDoc* profile = runner.Peek() ? runner.Peek()->GetProfileDoc() : nullptr;
  if (!profile) return names;
  for (Position position = profile->GetHeadPosition(); position;) {
    auto* job = dynamic_cast<CSlnDoAssocSync*>(profile->GetNext(position).GetPtr());
    // An entry that is not a job still gets a name, so positions here match those JobAt counts.
    names.push_back(job ? job->GetAssocName() : "?");
  }
  return names;
}

CSlnDoAssocSync* ProfileTest::JobAt(size_t index) const {
  CSyncProfileDoc* profile = runner.Peek()->GetProfileDoc();
  Position position = profile->GetHeadPosition();
  // Index 2 steps over two entries and leaves the position at the third; an index past the end
  // runs out of positions and gives null.
  for (; position && index > 0; --index) profile->GetNext(position);
  return position ? dynamic_cast<CSlnDoAssocSync*>(profile->GetValueAt(position).GetPtr())
                  : nullptr;
}

CSlnDoAssocSync* ProfileTest::AddJob(const std::string& name) {
  CTTPtr<CSlnDoAssocSync> job = runner.Peek()->CreateNewAssoc();
  // When the runner hands back no job, nothing is named and the caller gets null.
  if (job.Peek()) job.Peek()->m_sGivenName = NewStringObject(name);
  return job.Peek();
}

}  // namespace qv::test
