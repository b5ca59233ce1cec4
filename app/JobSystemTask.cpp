// A job's system task, registered and deleted from its options.
#include "app/WindowsTaskScheduler.h"
#include "engine/SlnDoChildrenSync.h"
#include "settings/model/JobOptionActions.h"

namespace {

class JobSystemTask final : public qv::IJobSystemTask {
 public:
  void Register(CFunc* owner) override {
    if (CSlnDoAssocSync* job = JobOf(owner))
      NewScheduler()->RegisterTask(job->m_AssocID, job->GetAssocName());
  }
  void Delete(CFunc* owner) override {
    if (CSlnDoAssocSync* job = JobOf(owner)) NewScheduler()->DeleteTask(job->m_AssocID);
  }

 private:
  static CSlnDoAssocSync* JobOf(CFunc* owner) {
    return LiveCast<CSlnDoAssocSync>(owner);
  }
  static CTTPtr<CWindowsTaskScheduler> NewScheduler() {
    CTTPtr<CWindowsTaskScheduler> scheduler;
    scheduler.MakeNew();
    return scheduler;
  }
};

JobSystemTask g_task;
const bool g_installed = (qv::SetJobSystemTask(&g_task), true);

}  // namespace
