// When a job runs by itself: a period passed, a watched folder changed, a
// drive of one of its folders came, or the computer has been idle. Every
// trigger registers with an application-wide service and, when it fires,
// asks for a run through StartAutoSynchronize.
#include "engine/documents/FolderWatching.h"
#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/TriggerKeys.h"
#include "engine/triggers/JobDirection.h"
#include "engine/triggers/JobOptions.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/Scheduler.h"
#include "framework/values/StringObjects.h"
#include "settings/options/BaseSettings.h"

namespace {

// 600,000,000 units of 100 ns make 60 seconds; the two delays below come to 10 seconds each.
constexpr uint64_t kMinute = 600'000'000;  // 100-nanosecond units
constexpr uint64_t kWatchStartDelay = 10 * 10'000'000;
constexpr uint64_t kPowerManagerUpdateDelay = 10 * 10'000'000;

CScheduler* Scheduler() { return FindGlobalObject<CScheduler>(); }

// Answers null when the service does not exist or is not a live CFunc, so callers test the result
// before subscribing.
CFunc* Service(const CID& key) {
  CFunc* service = LookupGlobalObject(key).GetPtr();
  return LiveCast<CFunc>(service);
}

// The sign is tested before the cast, because a negative count would turn into a huge unsigned
// delay. 5 gives 3,000,000,000 units; 0 and -5 give 0.
uint64_t Minutes(int64_t minutes) {
  return minutes > 0 ? static_cast<uint64_t>(minutes) * kMinute : 0;
}

// Switching on and off go through the same event list, so whatever was added for a job is also
// what gets removed.
void Subscribe(CFunc* service, std::initializer_list<CID> events, CFunc* job, bool on) {
  for (const CID& event : events)
    on ? AddEventHandler(service, event, job) : RemoveEventHandler(service, event, job);
}

// The mount point a drive event names.
bool DriveOfEvent(const DaValueList& in, const char* place, std::string& mountPoint) {
  DaValue drive;
  if (!RequiredDef(in, drive)) return false;
  if (!GetStringObjectText(drive, mountPoint)) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  return true;
}

}  // namespace

QV_REGISTER_METHOD(CSlnDoAssocSync, ScheduleFolderChangeEvent)
QV_REGISTER_METHOD(CSlnDoAssocSync, InitializeFolderChangeNotification)
QV_REGISTER_METHOD(CSlnDoAssocSync, OnDeviceArrival)
QV_REGISTER_METHOD(CSlnDoAssocSync, OnDeviceRemove)
QV_REGISTER_METHOD(CSlnDoAssocSync, IdleBeginEvent)
QV_REGISTER_METHOD(CSlnDoAssocSync, IdleEndEvent)
QV_REGISTER_METHOD(CSlnDoAssocSync, OnIdleSchedulerEvent)
QV_REGISTER_METHOD(CSlnDoAssocSync, Onevery_time_period_schedulerChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, Onwhen_file_changed_schedulerChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, Ondrive_connected_schedulerChanged)
QV_REGISTER_METHOD(CSlnDoAssocSync, Onusing_idle_schedulerChanged)

namespace {

// The lambda runs for its side effect while static objects are initialised. Both timer keys lead
// to one handler, yet they stay separate scheduler entries, so removing a pending folder-change
// run leaves the periodic one in place.
const bool g_sharedHandlers = [] {
  auto& methods = CSlnDoAssocSync::StaticMethodMap();
  for (const CID& key : {M_ScheduleTimerChangeEvent, M_ScheduleTimerFolderChangeEvent})
    methods.Register(key, static_cast<MethodHandler>(&CSlnDoAssocSync::MScheduleTimerEvent));
  // These three options register with no service here; a change only refreshes the status
  // attributes.
  for (const char* option :
       {"before_log_out_scheduler", "after_log_on_scheduler", "using_WTS_scheduler"})
    methods.Register(qv::ChangeEventKeyOf(option),
                     static_cast<MethodHandler>(&CSlnDoAssocSync::MOnOtherSchedulerChanged));
  return true;
}();

}  // namespace

// A null session id means no run is going on, and the command is simply given. During a run the
// request is mostly dropped: an integer 0 in m_DaDoingAutoSync marks the user's own run, and an
// automatic run is stopped and started afresh only if it has already collected error messages.
void CSlnDoAssocSync::StartAutoSynchronize() {
  if (m_CurSessionID.IsNull()) {
    SetUserCommand(COMMAND_AUTO_SYNCHRONIZE);
    return;
  }
  // The user's own run is never interrupted.
  if (m_DaDoingAutoSync.IsInteger() && m_DaDoingAutoSync.GetInt() == 0) return;
  const auto* errors = qv::detail::TypedObjectOf<CFuncListBase>(DaValue(m_ErrorMessagesOrderPtr));
  if (errors && errors->GetCount() > 0) StopThenStartCommand(COMMAND_AUTO_SYNCHRONIZE);
}

void CSlnDoAssocSync::MScheduleTimerEvent(DaValueList&, DaValueList&) { StartAutoSynchronize(); }

// The status attributes are recalculated even when there is no scheduler, since they depend on the
// options alone.
void CSlnDoAssocSync::MOnevery_time_period_schedulerChanged(DaValueList&, DaValueList&) {
  CAssociationSettings* settings = m_Settings.Peek();
  if (!settings) return;
  if (CScheduler* scheduler = Scheduler()) {
    if (qv::OptionIsOn(settings->every_time_period_scheduler)) {
      const int64_t period = qv::OptionValue(settings->every_time_period_scheduler_list);
      if (period != 0) scheduler->SetEntry(this, M_ScheduleTimerChangeEvent, Minutes(period), 1);
    } else {
      scheduler->RemoveEntry(this, M_ScheduleTimerChangeEvent);
    }
  }
  RecalculateScheduleStatusAttributes();
}

// Starting is put off by 10 seconds, stopping takes effect at once. Without super trees or a
// scheduler neither does anything.
void CSlnDoAssocSync::ScheduleFolderChangeNotification(bool start) {
  CScheduler* scheduler = Scheduler();
  if (!m_SuperTreesPtr || !scheduler) return;
  if (start) {
    scheduler->SetEntry(this, M_InitializeFolderChangeNotification, kWatchStartDelay, 0);
    return;
  }
  // The pending start goes first; left in place, it would fire later and subscribe the watchers
  // again after they were taken down. A run still waiting for its delay after a folder change is
  // dropped too.
  scheduler->RemoveEntry(this, M_InitializeFolderChangeNotification);
  scheduler->RemoveEntry(this, M_ScheduleTimerFolderChangeEvent);
  // The parameter's presence, not its value 0, tells the handler to unsubscribe.
  Invoke1(this, M_InitializeFolderChangeNotification, PR_Def, DaValue(0));
}

// Serves both directions: a call without PR_Def subscribes, as the scheduler entry is meant to do,
// and one with it unsubscribes.
void CSlnDoAssocSync::MInitializeFolderChangeNotification(DaValueList& in, DaValueList&) {
  if (!qv::FolderWatching()) return;
  const bool subscribe = !in.LookupByKey(PR_Def).IsNotNull();
  // Null stands for no single source, and then every super tree is watched. When unsubscribing it
  // stays null as well, and each tree is told false.
  CSyncSuperTreeDoc* source = subscribe ? qv::WinningSuperTree(*this).Peek() : nullptr;
  // A one-way job watches its source side only.
  ForEachSuperTree(*this, [&](CSyncSuperTreeDoc& superTree) {
    superTree.InitializeFolderChangeNotification(subscribe && (!source || source == &superTree),
                                                 this);
    return true;
  });
}

void CSlnDoAssocSync::MScheduleFolderChangeEvent(DaValueList&, DaValueList&) {
  CAssociationSettings* settings = m_Settings.Peek();
  // The option is looked at again here, so a change reported after it was switched off schedules
  // no run.
  if (!settings || !qv::OptionIsOn(settings->when_file_changed_scheduler)) return;
  // With a delay of 5, changes at 10:00 and 10:03 lead to one run at 10:08.
  const int64_t delay = qv::OptionValue(settings->when_file_changed_scheduler_list);
  // Each change re-times the entry: the run comes a delay after the last one.
  if (CScheduler* scheduler = Scheduler())
    scheduler->SetEntry(this, M_ScheduleTimerFolderChangeEvent, Minutes(delay), 0);
}

// Switching off cancels the waiting run even during a session, but the watchers themselves are set
// up or taken down only while no session exists.
void CSlnDoAssocSync::MOnwhen_file_changed_schedulerChanged(DaValueList&, DaValueList&) {
  CAssociationSettings* settings = m_Settings.Peek();
  if (!settings) return;
  const bool on = qv::OptionIsOn(settings->when_file_changed_scheduler);
  if (!on)
    if (CScheduler* scheduler = Scheduler())
      scheduler->RemoveEntry(this, M_ScheduleTimerFolderChangeEvent);
  if (m_CurSessionID.IsNull()) ScheduleFolderChangeNotification(on);
  RecalculateScheduleStatusAttributes();
}

void CSlnDoAssocSync::MOndrive_connected_schedulerChanged(DaValueList&, DaValueList&) {
  CAssociationSettings* settings = m_Settings.Peek();
  CFunc* devices = Service(qv::service::kDeviceManager);
  if (!settings || !devices) return;
  // Device events serve two options: a drive's arrival can start a run, and both arrival and
  // removal can renew the folder watchers. The subscription therefore ends only when both options
  // are off.
  const bool drives = qv::OptionIsOn(settings->drive_connected_scheduler);
  const bool folders = qv::OptionIsOn(settings->when_file_changed_scheduler);
  Subscribe(devices, {qv::service::kDeviceArrival, qv::service::kDeviceRemove}, this,
            drives || folders);
  if (folders && m_CurSessionID.IsNull()) ScheduleFolderChangeNotification(true);
  RecalculateScheduleStatusAttributes();
}

void CSlnDoAssocSync::MOnDeviceArrival(DaValueList& in, DaValueList&) {
  std::string mountPoint;
  if (!DriveOfEvent(in, "CSlnDoAssocSync::MOnDeviceArrival", mountPoint)) return;
  CAssociationSettings* settings = m_Settings.Peek();
  if (!settings) return;
  const bool drives = qv::OptionIsOn(settings->drive_connected_scheduler);
  const bool folders = qv::OptionIsOn(settings->when_file_changed_scheduler);
  // Drives that belong to none of the job's folders are ignored, and so is any arrival during a
  // session.
  if ((!drives && !folders) || !m_CurSessionID.IsNull() ||
      !IsSpecifiedRemovableDeviceInAssociation(mountPoint, false))
    return;
  if (drives) StartAutoSynchronize();
  // The session is tested a second time, in case the call above has opened one.
  if (folders && m_CurSessionID.IsNull()) ScheduleFolderChangeNotification(true);
}

// A drive that leaves never starts a run; it matters only to the folder watchers, so
// drive_connected_scheduler is not asked.
void CSlnDoAssocSync::MOnDeviceRemove(DaValueList& in, DaValueList&) {
  std::string mountPoint;
  if (!DriveOfEvent(in, "CSlnDoAssocSync::MOnDeviceRemove", mountPoint)) return;
  CAssociationSettings* settings = m_Settings.Peek();
  if (!settings || !qv::OptionIsOn(settings->when_file_changed_scheduler) ||
      !m_CurSessionID.IsNull() || !IsSpecifiedRemovableDeviceInAssociation(mountPoint, true))
    return;
  // The watchers are built again, without the drive that went.
  ScheduleFolderChangeNotification(false);
  // The old watchers are already gone at this point; the new ones follow 10 seconds later.
  ScheduleFolderChangeNotification(true);
}

void CSlnDoAssocSync::MOnusing_idle_schedulerChanged(DaValueList&, DaValueList&) {
  CAssociationSettings* settings = m_Settings.Peek();
  CFunc* power = Service(qv::service::kPowerManager);
  if (!settings || !power) return;
  Subscribe(power, {qv::service::kIdleBegin, qv::service::kIdleEnd}, this,
            qv::OptionIsOn(settings->using_idle_scheduler));
  // Asked for after switching on as well as off, once the subscription is up to date.
  RequestPowerManagerUpdate();
  RecalculateScheduleStatusAttributes();
}

// The entry is set on the parent, not on the job, so jobs under the same parent ask through the
// same entry.
void CSlnDoAssocSync::RequestPowerManagerUpdate() {
  CSlnBase* parent = Parent();
  CScheduler* scheduler = Scheduler();
  if (parent && scheduler)
    scheduler->SetEntry(parent, M_UpdatePowerManagerEvent, kPowerManagerUpdateDelay, 0);
}

void CSlnDoAssocSync::MIdleBeginEvent(DaValueList&, DaValueList&) {
  CAssociationSettings* settings = m_Settings.Peek();
  CScheduler* scheduler = Scheduler();
  if (!settings || !scheduler || !qv::OptionIsOn(settings->using_idle_scheduler)) return;
  // The power manager reports idleness a minute after the last input.
  const int64_t idle = qv::OptionValue(settings->using_idle_scheduler_list);
  // With the power manager that first minute has already passed: an option of 10 waits 9 more
  // minutes, and 1 waits 0. Without the service the full time is waited.
  const int64_t wait = Service(qv::service::kPowerManager) ? idle - 1 : idle;
  scheduler->SetEntry(this, M_OnIdleSchedulerEvent, Minutes(wait), 0);
}

// Ends only the wait; a run that idleness has already started goes on.
void CSlnDoAssocSync::MIdleEndEvent(DaValueList&, DaValueList&) {
  if (CScheduler* scheduler = Scheduler()) scheduler->RemoveEntry(this, M_OnIdleSchedulerEvent);
}

// Switching the option off removes the idle subscriptions but not a wait already scheduled, so the
// option has to be tested again when the wait is over.
void CSlnDoAssocSync::MOnIdleSchedulerEvent(DaValueList&, DaValueList&) {
  CAssociationSettings* settings = m_Settings.Peek();
  if (settings && qv::OptionIsOn(settings->using_idle_scheduler)) StartAutoSynchronize();
}

void CSlnDoAssocSync::MOnOtherSchedulerChanged(DaValueList&, DaValueList&) {
  RecalculateScheduleStatusAttributes();
}

void CSlnDoAssocSync::RecalculateScheduleStatusAttributes() {
  CAssociationSettings* settings = m_Settings.Peek();
  if (!settings) return;
  // Log-on and WTS triggers count for the first attribute only. With just after_log_on_scheduler
  // on, kAttributeHasTrigger becomes 1 and kAttributeHasOwnTrigger 0.
  const bool carriedHere = qv::OptionIsOn(settings->every_time_period_scheduler) ||
                           qv::OptionIsOn(settings->when_file_changed_scheduler) ||
                           qv::OptionIsOn(settings->drive_connected_scheduler) ||
                           qv::OptionIsOn(settings->before_log_out_scheduler) ||
                           qv::OptionIsOn(settings->using_idle_scheduler);
  const bool any = carriedHere || qv::OptionIsOn(settings->after_log_on_scheduler) ||
                   qv::OptionIsOn(settings->using_WTS_scheduler);
  SetStatusAttributeAndNotify(kAttributeHasTrigger, any ? 1 : 0);
  SetStatusAttributeAndNotify(kAttributeHasOwnTrigger, carriedHere ? 1 : 0);
}

// Ties the settings to this job and then brings the registrations in line with them. An owner
// already set is kept, and the applied direction is left alone when there is no winner_tree_id.
void CSlnDoAssocSync::ConnectSettings() {
  CAssociationSettings* settings = m_Settings.Peek();
  if (!settings) return;
  if (!settings->m_wpOwner.Get()) settings->m_wpOwner.Assign(this);
  if (settings->winner_tree_id.Peek()) m_cidAppliedDirection = settings->winner_tree_id->IDValue();
  qv::FollowOptionChanges(*settings, *this);
  // Following reports later changes, so the handlers are called once by hand for the values the
  // options hold now. The other three options need no call: their handler only recalculates the
  // attributes, which these calls do already.
  for (const CID& handler : {qv::ChangeEventKeyOf("every_time_period_scheduler"),
                             qv::ChangeEventKeyOf("when_file_changed_scheduler"),
                             qv::ChangeEventKeyOf("drive_connected_scheduler"),
                             qv::ChangeEventKeyOf("using_idle_scheduler")}) {
    // The key of the method to call travels as the first item of the list; the results are not
    // used.
    DaValueList in{handler}, out;
    Invoke(this, in, out);
  }
}
