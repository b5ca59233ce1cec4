/*
 * Builds, enables and runs the menu entries for the banner, the event log and the pause of
 * background work. PostConstruct sets caption, command identifier and, for the two switches, the
 * check mark; IsEnabled and ExecuteImpl later look up the settings, the trace messages, the
 * solution root or the profile runner again, because the entries keep no pointer to them. The two
 * switches share CMenuItemVisibleOption, which reaches its option through the virtual GetOption,
 * so that a derived class has to name just the settings member.
 */
#include "ui/menus/ViewItems.h"

#include <cstdio>

#include "engine/documents/AdminSettingsMessage.h"
#include "engine/job/Job.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/solution/SlnRoot.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "messages/TraceMessages.h"
#include "platform/Browser.h"
#include "platform/LogFile.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"

QV_REGISTER_CLASS(CMenuItemVisibleBanner)
QV_REGISTER_CLASS(CMenuItemVisibleEventLog)
QV_REGISTER_CLASS(CMenuItemEraseEventLog)
QV_REGISTER_CLASS(CMenuItemClearEventLog)
QV_REGISTER_CLASS(CMenuItemShowEventLog)
QV_REGISTER_CLASS(CMenuItemPauseThreads)

namespace {

// The application option, or false (reported) without application settings.
bool AppOption(CTTPtr<CIntOptionNode> CAppSettings::*member, const char* place,
               CTTPtr<CIntOptionNode>& option) {
  const CTTPtr<CAppSettings> settings = GetAppSettings(true);
  // A pending error is left as the one the user sees; the place is reported when the settings are
  // missing without one.
  if (HasPendingError()) return false;
  if (!settings.Peek()) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  option = settings.Peek()->*member;
  // An unset option also gives false, but without an error.
  return option.Peek() != nullptr;
}

// The log file while no writer holds it; empty otherwise.
std::string FreeLogFile() {
  const CTraceMessages* trace = FindTraceMessages();
  // Empty text stands for both a missing message list and a file in use, so callers need a single
  // test.
  if (!trace || !qv::IsLogFileFree(trace->LogFilePath())) return {};
  return trace->LogFilePath();
}

// Without a solution root nothing runs that could be paused.
bool IsBackgroundWorkPaused() {
  CSlnRoot* root = CSlnRoot::Find();
  return root && root->IsProfilePaused() != 0;
}

}  // namespace

void CMenuItemVisibleOption::Describe(const CID& caption) {
  m_UserCommandID = GetClassKey();
  SetCaptionKey(caption);
  CTTPtr<CIntOptionNode> option;
  // Without an option the entry is built unchecked, as it is for any value other than 1.
  m_nCheckedMenuItem = GetOption(option) && option.Peek()->IntValue() == 1 ? 1 : 0;
}

void CMenuItemVisibleOption::ExecuteImpl() {
  CTTPtr<CIntOptionNode> option;
  // 0 becomes 1 and every other value becomes 0, so a stored 1 goes to 0 and back to 1 with two
  // clicks.
  if (GetOption(option)) option.Peek()->SetIntValue(option.Peek()->IntValue() == 0 ? 1 : 0);
}

void CMenuItemVisibleBanner::PostConstruct() {
  CMenuItemVisibleOption::PostConstruct();
  Describe(CID("menu_Show Banner"));
}

bool CMenuItemVisibleBanner::GetVisibleBannerOption(CTTPtr<CIntOptionNode>& option) {
  return AppOption(&CAppSettings::ShowBanner, "CMenuItemVisibleBanner::GetVisibleBannerOption",
                   option);
}

void CMenuItemVisibleEventLog::PostConstruct() {
  CMenuItemVisibleOption::PostConstruct();
  Describe(CID("menu_Show Event Window"));
}

bool CMenuItemVisibleEventLog::GetVisibleEventLogOption(CTTPtr<CIntOptionNode>& option) {
  return AppOption(&CAppSettings::ShowEventsInProfile,
                   "CMenuItemVisibleEventLog::GetVisibleEventLogOption", option);
}

void CMenuItemVisibleEventLog::ExecuteImpl() {
  // Asked before the option is touched: a true answer leaves the value as it is and fires no
  // event.
  if (qv::ShowAdminSettingsMessage()) return;
  CMenuItemVisibleOption::ExecuteImpl();
  // Fired after the flip, so that whoever reacts to the event reads the new value.
  if (CSlnDoProfileSync* runner = FindProfileRunner())
    InvokeNoParams(runner, M_FireSyncProfileChanged);
}

void CMenuItemEraseEventLog::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
  SetCaptionKey(CID("COMMAND_ERASE_EVENT_LOG"));
}

int CMenuItemEraseEventLog::IsEnabled() { return FreeLogFile().empty() ? 0 : 1; }

void CMenuItemEraseEventLog::ExecuteImpl() {
  const CTraceMessages* trace = FindTraceMessages();
  // A file that cannot be removed stays as it is; nothing is lost by that.
  if (trace) std::remove(trace->LogFilePath().c_str());
}

void CMenuItemClearEventLog::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
  SetCaptionKey(CID("COMMAND_CLEAR_EVENT_LOG"));
}

int CMenuItemClearEventLog::IsEnabled() {
  const CTraceMessages* trace = FindTraceMessages();
  // The test concerns the list in memory, so a log file still on disk does not enable the entry.
  return trace && trace->GetCount() != 0 ? 1 : 0;
}

void CMenuItemClearEventLog::ExecuteImpl() {
  if (CTraceMessages* trace = FindTraceMessages()) trace->Clear();
}

void CMenuItemShowEventLog::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
  SetCaptionKey(CID("COMMAND_SHOW_EVENT_LOG"));
}

int CMenuItemShowEventLog::IsEnabled() { return FreeLogFile().empty() ? 0 : 1; }

void CMenuItemShowEventLog::ExecuteImpl() {
  const CTraceMessages* trace = FindTraceMessages();
  if (trace) qv::OpenAddress("file://" + trace->LogFilePath());
}

void CMenuItemPauseThreads::PostConstruct() {
  CMenuItemCurrentProfile::PostConstruct();
  m_UserCommandID = ClassKey();
  // The caption names the action, the opposite of the present state. ExecuteImpl reads the state
  // again instead of relying on this text.
  SetCaptionKey(IsBackgroundWorkPaused() ? CID("menu_ResumeBackgroundThreads")
                                         : CID("menu_SuspendBackgroundThreads"));
}

int CMenuItemPauseThreads::IsEnabled() {
  // Tested before the runner: paused work must stay resumable even when no runner exists or none
  // can be stopped.
  if (IsBackgroundWorkPaused()) return 1;
  CSlnDoProfileSync* runner = FindProfileRunner();
  return runner && runner->GetStatusAttribute(qv::IJob::kAttributeCanStop) != 0 ? 1 : 0;
}

void CMenuItemPauseThreads::ExecuteImpl() {
  CSlnRoot* root = CSlnRoot::Find();
  // IsBackgroundWorkPaused takes a missing root for "not paused"; here there is nothing to act on,
  // so it is reported.
  if (!root) {
    QV_GENERAL_ERROR("CMenuItemPauseThreads::ExecuteImpl");
    return;
  }
  if (root->IsProfilePaused())
    root->ResumeBackgroundThreads();
  else
    root->SuspendBackgroundThreads();
}
