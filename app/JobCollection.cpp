#include "app/JobCollection.h"

#include <algorithm>

#include "engine/ProfileDocuments.h"
#include "engine/SlnDoChildrenSync.h"
#include "engine/job/JobKeys.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(CStartupJobCollection)
QV_REGISTER_METHOD(CStartupJobCollection, OnAssocStoped)

namespace qv {

IJobCollection* ObtainJobCollection() { return ObtainGlobalObject<CStartupJobCollection>(); }

}  // namespace qv

void CStartupJobCollection::UnregisterObjectID() {
  for (const Entry& entry : m_Entries) Unfollow(entry.job.Get());
  m_Entries.clear();
  m_Finish = {};
  CStdFunc::UnregisterObjectID();
}

bool CStartupJobCollection::AddAssociation(CSlnDoAssocSync* job, int32_t action) {
  if (!IsAliveObject(job)) return false;
  const bool known = std::any_of(m_Entries.begin(), m_Entries.end(),
                                 [job](const Entry& entry) { return entry.job.Get() == job; });
  if (known) return false;
  m_Entries.push_back({CSPtr(job), action});
  return true;
}

void CStartupJobCollection::StartActions() {
  // A job's command may end its run at once, which takes it out of the list.
  const std::vector<Entry> entries = m_Entries;
  for (const Entry& entry : entries) {
    CFunc* job = entry.job.Get();
    if (!IsAliveObject(job)) continue;
    Unfollow(job);
    AddEventHandler(job, M_OnAssocStoped, this);
    InvokeDef(job, M_SetUserCommand,
              entry.action == qv::kActionStop ? COMMAND_STOP : COMMAND_AUTO_SYNCHRONIZE);
  }
}

void CStartupJobCollection::StopAll() {
  for (const Entry& entry : std::vector<Entry>(m_Entries))
    if (entry.action != qv::kActionStop && IsAliveObject(entry.job.Get()))
      InvokeDef(entry.job.Get(), M_SetUserCommand, COMMAND_STOP);
}

void CStartupJobCollection::MOnAssocStoped(DaValueList& in, DaValueList&) {
  CFunc* job = in.LookupByKey(PR_Sender).GetPtr();
  const auto found = std::find_if(m_Entries.begin(), m_Entries.end(),
                                  [job](const Entry& entry) { return entry.job.Get() == job; });
  if (!job || found == m_Entries.end()) return;
  Unfollow(job);
  m_Entries.erase(found);
  if (!m_Entries.empty() || m_Finish.method.IsNull() || !IsAliveObject(m_Finish.target.Get()))
    return;
  // Kept: the finish may replace the record's own callback.
  const CSPtr target = m_Finish.target;
  InvokeNoParams(target.Get(), m_Finish.method);
}

void CStartupJobCollection::Unfollow(CFunc* job) {
  if (IsAliveObject(job)) RemoveEventHandler(job, M_OnAssocStoped, this);
}
