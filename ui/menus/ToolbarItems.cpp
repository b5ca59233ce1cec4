/*
 * Implements the items that command all jobs of the profile and lists the classes a toolbar can
 * hold. Each PostConstruct stores a command key and a status attribute through Describe. IsEnabled
 * and ExecuteImpl read them back and look up the profile runner afresh on each call, so without a
 * runner an item is disabled and does nothing.
 */
#include "ui/menus/ToolbarItems.h"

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
  kIconAnalyzeAll = 353,
  kIconSynchronizeAll = 359,
  kIconStopAll = 365,
};

constexpr CID kToolbarItemClasses[] = {
    CMenuItemCurrentAnalyze::ClassKey(), CMenuItemCurrentSynchronize::ClassKey(),
    CMenuItemCurrentStop::ClassKey(),    CMenuItemAnalyzeAll::ClassKey(),
    CMenuItemSynchronizeAll::ClassKey(), CMenuItemStopAll::ClassKey(),
    CMenuItemOptions::ClassKey(),
};

}  // namespace

std::span<const CID> ToolbarItemClasses() { return kToolbarItemClasses; }

void CMenuItemProfileStatusAttributeItem::Describe(const CID& command, int32_t attribute,
                                                   const CID& caption, int32_t icon) {
  m_UserCommandID = GetClassKey();
  m_DaUserCommand = DaValue(command);
  m_DaStatusAttribute = DaValue(int64_t{attribute});
  SetCaptionKey(caption);
  m_nToolbarIconID = icon;
}

int CMenuItemProfileStatusAttributeItem::IsEnabled() {
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!runner) return 0;
  const CSPtr held(runner);
  // A stored value that is not an integer is read as attribute 0.
  const int32_t attribute =
      m_DaStatusAttribute.IsInteger() ? static_cast<int32_t>(m_DaStatusAttribute.GetInt()) : 0;
  return runner->GetStatusAttribute(attribute) != 0 ? 1 : 0;
}

void CMenuItemProfileStatusAttributeItem::ExecuteImpl() {
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!runner) return;
  const CSPtr held(runner);
  // The command goes to the runner as a whole; the jobs are not walked here.
  runner->SetProfileUserCommand(m_DaUserCommand.GetKey());
}

void CMenuItemAnalyzeAll::PostConstruct() {
  CMenuItemProfileStatusAttributeItem::PostConstruct();
  // The command and the attribute belong together: pairing analysis with another command's
  // attribute would enable the item by the wrong condition. The same holds for the two items
  // below.
  Describe(COMMAND_ANALYZE, qv::IJob::kAttributeCanAnalyse, CID("menu_Analyze All"),
           kIconAnalyzeAll);
}

void CMenuItemSynchronizeAll::PostConstruct() {
  CMenuItemProfileStatusAttributeItem::PostConstruct();
  Describe(COMMAND_SYNCHRONIZE, qv::IJob::kAttributeCanSynchronise, CID("menu_Synchronize All"),
           kIconSynchronizeAll);
}

void CMenuItemStopAll::PostConstruct() {
  CMenuItemProfileStatusAttributeItem::PostConstruct();
  Describe(COMMAND_STOP, qv::IJob::kAttributeCanStop, CID("menu_Stop All"), kIconStopAll);
}
