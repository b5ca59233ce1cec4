#include "ui/menus/ToolbarItems.h"

#include "engine/collection/ApplicationHelpers.h"
#include "engine/job/Job.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoProfileSync.h"
#include "messages/MessageKeys.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CMenuItemAnalyzeAll)
QV_REGISTER_CLASS(CMenuItemSynchronizeAll)
QV_REGISTER_CLASS(CMenuItemStopAll)

namespace {

// The icons of the items, three identifiers each (normal, hot, disabled).
enum : int32_t {
  kIconAnalyzeAll = 409,
  kIconSynchronizeAll = 412,
  kIconStopAll = 415,
};

constexpr CID kToolbarItemClasses[] = {
    CMenuItemCurrentAnalyze::ClassKey(), CMenuItemCurrentSynchronize::ClassKey(),
    CMenuItemCurrentStop::ClassKey(),    CMenuItemAnalyzeAll::ClassKey(),
    CMenuItemSynchronizeAll::ClassKey(), CMenuItemStopAll::ClassKey(),
    CMenuItemOptions::ClassKey(),
};

CSlnDoProfileSync* ProfileRunner(DaValue& held) {
  held = GetSlnDoProfileSync();
  return dynamic_cast<CSlnDoProfileSync*>(held.GetPtr());
}

}  // namespace

std::span<const CID> ToolbarItemClasses() { return kToolbarItemClasses; }

void CJobCommandItem::Describe(const CID& command, const CID& caption, int32_t icon) {
  m_UserCommandID = command;
  SetCaptionKey(caption);
  m_nToolbarIconID = icon;
}

int CJobCommandItem::IsEnabled() {
  DaValue held;
  return ProfileRunner(held) ? 1 : 0;
}

void CJobCommandItem::ExecuteImpl() {
  DaValue held;
  if (CSlnDoProfileSync* runner = ProfileRunner(held)) runner->SetProfileUserCommand(m_UserCommandID);
}

void CMenuItemAnalyzeAll::PostConstruct() {
  CJobCommandItem::PostConstruct();
  Describe(COMMAND_ANALYZE, CID("menu_Analyze All"), kIconAnalyzeAll);
}

void CMenuItemSynchronizeAll::PostConstruct() {
  CJobCommandItem::PostConstruct();
  Describe(COMMAND_SYNCHRONIZE, CID("menu_Synchronize All"), kIconSynchronizeAll);
}

void CMenuItemStopAll::PostConstruct() {
  CJobCommandItem::PostConstruct();
  Describe(COMMAND_STOP, CID("menu_Stop All"), kIconStopAll);
}
