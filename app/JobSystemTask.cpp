// A job's system task, registered and deleted from its options.
#include "app/WindowsTaskScheduler.h"
#include "engine/job/Job.h"
#include "settings/model/JobOptionActions.h"

namespace {

// Forwards each request to a scheduler object made for that one call; an owner for which LiveJob
// gives null is passed over silently.
class JobSystemTask final : public qv::IJobSystemTask {
 public:
  void Register(CFunc* owner) override {
    if (qv::IJob* job = qv::LiveJob(owner))
      NewScheduler()->RegisterTask(job->JobID(), job->GetAssocName());
  }
  void Delete(CFunc* owner) override {
    if (qv::IJob* job = qv::LiveJob(owner)) NewScheduler()->DeleteTask(job->JobID());
  }

 private:
  static CTTPtr<CWindowsTaskScheduler> NewScheduler() {
    CTTPtr<CWindowsTaskScheduler> scheduler;
    scheduler.MakeNew();
    return scheduler;
  }
};

JobSystemTask g_task;
// Installs the task during static initialisation; g_task is defined above it and so is initialised
// first.
const bool g_systemTaskInstalled = (qv::SetJobSystemTask(&g_task), true);

}  // namespace
