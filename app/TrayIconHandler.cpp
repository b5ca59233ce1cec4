/*
 * Turns the profile's status into one of the picture groups and puts the result into the tray
 * through SetTrayIcon. The tray loads the groups in its constructor and calls Initialize once the
 * icon is shown; Initialize makes the callback objects and subscribes them to the profile and the
 * solution root. Status and pause events both lead to UpdateState, which chooses the group, starts
 * or stops the timer and decides on a bubble, while OnAnimationTimer only moves on to the next
 * picture. The two share m_pCurrentGroup, m_cidCurrentHint and m_nFrame.
 */
#include "app/TrayIconHandler.h"

#include <filesystem>

#include "app/ProfileServices.h"
#include "app/TrayIcon.h"
#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/Scheduler.h"
#include "platform/Format.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AppSettings.h"

namespace {

// A group's end is not stored: loading counts up from firstIcon until a picture is missing. The
// numbers therefore need a gap before the next row; with 251.png present, group 0 would run on
// into 252.
struct GroupRow {
  int firstIcon;
  CID hint;
};
// Group by group: its first picture and its hint.
constexpr GroupRow kGroupRows[CTrayIconHandler::kGroupCount] = {
    {250, NullCID},
    {252, CID("hint_automatic_state")},
    {254, CID("hint_auto_disabled_state")},
    {256, CID("hint_analyzing_state")},
    {266, CID("hint_synchronizing_state")},
    {286, CID("hint_information_message_state")},
    {288, CID("hint_message_state")},
    {290, CID("hint_paused_state")},
};

constexpr int kSynchronisingGroup = 4;
constexpr int32_t kHighestStatus = 8;
constexpr int32_t kMessagesStatus = 7;
constexpr int32_t kIdleStatusAtMost = 3;

// The group of a profile's general status (0 to 8).
int GroupOfStatus(int32_t status) {
  // Status 5 gives group 4, synchronising, and status 7 gives group 6, error messages; 8 shows the
  // same as 0. The paused group 7 is not reached from here, as UpdateState handles the pause
  // first. The index is not checked, so the caller must keep status within 0 to 8.
  constexpr int kGroups[] = {0, 1, 1, 2, 3, 4, 5, 6, 0};
  return kGroups[status];
}

bool IsOptionOn(const CTTPtr<CIntOptionNode>& option) {
  return option.Peek() && option.Peek()->IntValue() != 0;
}

}  // namespace

CTrayIconHandler::CTrayIconHandler(CTrayIcon& tray) : m_Tray(tray) {
  // The stored index lets UpdateState tell from m_pCurrentGroup alone which group was shown
  // before.
  for (int i = 0; i < kGroupCount; ++i) m_Groups[static_cast<size_t>(i)].index = i;
}

CTrayIconHandler::~CTrayIconHandler() { Release(); }

void CTrayIconHandler::Release() {
  // The callbacks are taken out of the scheduler and the event lists first, because removal needs
  // the callback objects that the loop below releases. Each step checks its pointers, so this also
  // works before Initialize has subscribed to anything.
  if (CScheduler* scheduler = FindGlobalObject<CScheduler>(); scheduler && m_spAnimation)
    scheduler->RemoveEntry(m_spAnimation.Get(), M_ScheduleTimerEvent);
  if (CFunc* profile = m_wpProfile.Get(); IsAliveObject(profile) && m_spStateUpdate)
    RemoveEventHandler(profile, M_OnStatusAttributeChanged, m_spStateUpdate.Get());
  if (CFunc* root = m_wpRoot.Get(); IsAliveObject(root) && m_spPauseChange)
    RemoveEventHandler(root, M_OnPauseStatusChanged, m_spPauseChange.Get());
  for (CSPtr* callback : {&m_spAnimation, &m_spStateUpdate, &m_spBalloonClick, &m_spPauseChange})
    ReleaseFuncCallback(*callback);
  m_bAnimating = false;
}

void CTrayIconHandler::LoadIconGroups(const std::string& folder) {
  const auto load = [&](int id) -> Icon {
    auto icon = std::make_shared<qv::ArgbImage>();
    // A picture that cannot be read counts as missing and ends its group.
    return qv::ReadPngImage(qv::Format("%s/%d.png", folder.c_str(), id), *icon) ? icon : nullptr;
  };
  const Icon fallback = load(kGroupRows[0].firstIcon);
  for (int i = 0; i < kGroupCount; ++i) {
    IconGroup& group = m_Groups[static_cast<size_t>(i)];
    group.icons.clear();
    for (int id = kGroupRows[i].firstIcon; Icon icon = load(id); ++id) group.icons.push_back(icon);
    // Leaves at least one entry in each group, which front() and the division by icons.size() rely
    // on. The entry itself is null when the first group's first picture could not be read.
    if (group.icons.empty()) group.icons.push_back(fallback);
  }
}

void CTrayIconHandler::Initialize(CAppSettings* settings) {
  m_spSettings.Assign(settings);
  if (HasPendingError()) return;
  if (!settings) {
    QV_GENERAL_ERROR("CAppMWnd::CTrayIconHandler::Initialize");
    return;
  }
  qv::IProfileServices& services = qv::ProfileServices();
  CFunc* root = services.SolutionRoot();
  if (HasPendingError()) return;
  CFunc* profile = services.ProfileNode();
  if (HasPendingError() || !profile) return;
  // Comes after the checks, so a call that fails them leaves earlier subscriptions in place, and
  // one that passes does not subscribe twice.
  Release();
  m_spStateUpdate = NewFuncCallback<&CTrayIconHandler::UpdateState>(this);
  AddEventHandler(profile, M_OnStatusAttributeChanged, m_spStateUpdate.Get());
  m_wpProfile.Assign(profile);
  m_spAnimation = NewFuncCallback<&CTrayIconHandler::OnAnimationTimer>(this);
  m_spBalloonClick = NewFuncCallback<&CTrayIconHandler::OnBalloonClick>(this);
  m_spPauseChange = NewFuncCallback<&CTrayIconHandler::OnPauseChanged>(this);
  if (root) {
    AddEventHandler(root, M_OnPauseStatusChanged, m_spPauseChange.Get());
    m_wpRoot.Assign(root);
  }
  // Events report only later changes, so the present state has to be fetched once here.
  UpdateState();
}

void CTrayIconHandler::UpdateState() {
  qv::IProfileServices& services = qv::ProfileServices();
  if (!services.SolutionRoot()) return;
  if (services.IsProfilePaused()) {
    const IconGroup& paused = Group(kPausedGroup);
    m_Tray.SetTrayIcon(paused.icons.front(), kGroupRows[kPausedGroup].hint, true);
    return;
  }
  if (!services.ProfileNode() || HasPendingError()) return;
  // Read before m_pCurrentGroup is overwritten, as the bubble below depends on the change from one
  // group to the next. Before the first update it is 0.
  const int previous = m_pCurrentGroup ? m_pCurrentGroup->index : 0;
  const int32_t status = services.ProfileGeneralStatus();
  // A status outside the table leaves group, picture and timer as they are.
  if (status < 0 || status > kHighestStatus) return;

  const int chosen = GroupOfStatus(status);
  m_pCurrentGroup = &m_Groups[static_cast<size_t>(chosen)];
  m_cidCurrentHint = kGroupRows[chosen].hint;
  m_nFrame = 0;

  // Only a group with two or more pictures needs the timer; changing to a group with one takes the
  // entry out of the scheduler again.
  if (m_pCurrentGroup->icons.size() >= 2) {
    if (CScheduler* scheduler = FindGlobalObject<CScheduler>()) {
      scheduler->SetEntry(m_spAnimation.Get(), M_ScheduleTimerEvent, kAnimationPeriod, 1);
      m_bAnimating = true;
    }
  } else if (m_bAnimating) {
    if (CScheduler* scheduler = FindGlobalObject<CScheduler>())
      scheduler->RemoveEntry(m_spAnimation.Get(), M_ScheduleTimerEvent);
    m_bAnimating = false;
  }

  if (!services.IsProfileWindowOpen()) {
    auto* settings = dynamic_cast<CAppSettings*>(m_spSettings.Get());
    const std::string& title = CThreadGlobals::Instance().ProductTitle();
    // Success means going straight from synchronising to a status of 0 to 3. Status 5 followed by
    // 1 shows the bubble; 5, then 4, then 1 does not, because the group before the last step is
    // then 3, analysing.
    if (previous == kSynchronisingGroup && status <= kIdleStatusAtMost && settings &&
        IsOptionOn(settings->ShowBalloonWhenSuccess)) {
      m_Tray.ShowBalloon(m_spBalloonClick.Get(), M_BallonClickEvent, title,
                         GetLocText(CID("balloon_synchronized_state")), CTrayIcon::kInfoBalloon);
    } else if (status == kMessagesStatus && settings &&
               IsOptionOn(settings->ShowBalloonWhenFailed)) {
      m_Tray.ShowBalloon(m_spBalloonClick.Get(), M_BallonClickEvent, title,
                         GetLocText(CID("balloon_message_state")), CTrayIcon::kWarningBalloon);
    }
  }
  const auto& icons = m_pCurrentGroup->icons;
  m_Tray.SetTrayIcon(icons[m_nFrame % icons.size()], m_cidCurrentHint, true);
}

void CTrayIconHandler::OnAnimationTimer() {
  if (!m_pCurrentGroup) return;
  ++m_nFrame;
  const auto& icons = m_pCurrentGroup->icons;
  // The frame number keeps counting and the remainder picks the picture: with three pictures,
  // frames 1, 2, 3 and 4 show entries 1, 2, 0 and 1.
  m_Tray.SetTrayIcon(icons[m_nFrame % icons.size()], m_cidCurrentHint, true);
}

// Reached through the tray, which invokes M_BallonClickEvent on the callback object that
// UpdateState passed to ShowBalloon.
void CTrayIconHandler::OnBalloonClick() { qv::ProfileServices().ShowProfile(); }

void CTrayIconHandler::OnPauseChanged() { UpdateState(); }
