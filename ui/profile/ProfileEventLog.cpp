// The profile page's event log pane (the trace list), its banner and the
// view options it draws itself by.
#include <cstdlib>

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "messages/TraceMessages.h"
#include "settings/localisation/LocMaster.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/options/IntOptionNode.h"
#include "ui/profile/ProfileFailure.h"
#include "ui/profile/ProfileHandle.h"

// Carries changes of the trace list and of the application settings to the page as notifications,
// and answers the page's questions about both. Each method that needs the settings fetches them
// anew and checks them, and the option it reads, for null before use. Setting the banner is split
// in two: MSetBannerState only writes the option, and MOnShowBannerChanged later reads it back and
// tells the page, so the page follows the stored value and not the request.
QV_REGISTER_METHOD(CProfileHandle, OnNewTraceItem)
QV_REGISTER_METHOD(CProfileHandle, OnRemoveTraceItem)
QV_REGISTER_METHOD(CProfileHandle, GetEventLogMsgs)
QV_REGISTER_METHOD(CProfileHandle, SetBannerState)
QV_REGISTER_METHOD(CProfileHandle, OnShowBannerChanged)
QV_REGISTER_METHOD(CProfileHandle, OnShowEventsInProfileChanged)
QV_REGISTER_METHOD(CProfileHandle, GetGlobalOption)
QV_REGISTER_METHOD(CProfileHandle, IsLocalizationDefault)

using qv::PageNotification;

namespace {}  // namespace

void CProfileHandle::MOnNewTraceItem(DaValueList& in, DaValueList&) {
  DaValue entry;
  if (!RequiredDef(in, entry)) return;
  // An entry of another class, or none at all, makes the cast null; it is reported, and the page
  // hears nothing of it.
  auto* message = dynamic_cast<CTraceMessage*>(entry.GetPtr());
  if (!message) {
    qv::FailInProfileWindow("MOnNewTraceItem");
    return;
  }
  Notify(PageNotification::OnAddEventLogMsg,
         {GetPageSeverity(message->m_nSeverity), DaValue(message->m_TimeStampPtr),
          DaValue(message->m_TextPtr)});
}

void CProfileHandle::MOnRemoveTraceItem(DaValueList& in, DaValueList&) {
  DaValue count;
  // The value goes to the page just as it came in; when RequiredDef refuses the input, nothing is
  // sent.
  if (RequiredDef(in, count)) Notify(PageNotification::OnRemoveEventLogMsg, {count});
}

void CProfileHandle::MGetEventLogMsgs(DaValueList&, DaValueList& out) {
  CTraceMessages* trace = FindTraceMessages();
  // The caller gets the list object itself, not its messages one by one, and an empty value while
  // no list exists.
  out.SetDef(trace ? DaValue(CSPtr(trace)) : DaValue());
}

void CProfileHandle::MSetBannerState(DaValueList& in, DaValueList&) {
  const DaValue state = in.LookupByKey(PR_Def);
  const CTTPtr<CAppSettings> settings = GetAppSettings(false);
  if (!state.IsInteger() || !settings.Peek() || !settings->ShowBanner.Peek()) {
    qv::FailInProfileWindow("MSetBannerState");
    return;
  }
  // A new text counts as a change and is told up the option tree, which
  // calls the window back; the same text tells nothing.
  CIntOptionNode* banner = settings->ShowBanner.Peek();
  // The comparison is between texts: a state of 1 becomes "1", so a stored "1" ends the call here,
  // while a stored "0" is overwritten and sets off the change.
  const std::string text = std::to_string(state.GetInt());
  if (banner->ValueText() != text) banner->SetValue(text);
}

void CProfileHandle::MOnShowBannerChanged(DaValueList&, DaValueList&) {
  const CTTPtr<CAppSettings> settings = GetAppSettings(false);
  if (!settings.Peek() || !settings->ShowBanner.Peek()) {
    qv::FailInProfileWindow("MOnShowBannerChanged");
    return;
  }
  // A banner switched on is drawn anew with the whole page.
  if (settings->ShowBanner->IntValue() != 0)
    RefreshWindow();
  else
    Notify(PageNotification::ExtChangeBannerState, {DaValue(int64_t{0})});
}

void CProfileHandle::MOnShowEventsInProfileChanged(DaValueList&, DaValueList&) {
  const CTTPtr<CAppSettings> settings = GetAppSettings(false);
  if (!settings.Peek() || !settings->ShowEventsInProfile.Peek()) {
    qv::FailInProfileWindow("MOnShowEventsInProfileChanged");
    return;
  }
  // The number comes from the option as it stands now; the arguments of the call are not read.
  Notify(PageNotification::ExtOnEventLogChanged,
         {DaValue(settings->ShowEventsInProfile->IntValue())});
}

void CProfileHandle::MGetGlobalOption(DaValueList& in, DaValueList& out) {
  const DaValue name = in.LookupByKey(PR_Def);
  const CTTPtr<CAppSettings> settings = GetAppSettings(false);
  if (!name.IsNotNull() || !settings.Peek()) {
    qv::FailInProfileWindow("MGetGlobalOption");
    return;
  }
  // The name becomes a key and then a member of the settings; a member that is no option node ends
  // in the failure below.
  auto* option = dynamic_cast<COptionNode*>(settings->GetMember(DaValue(AbbrToID(name))).GetPtr());
  if (!option) {
    qv::FailInProfileWindow("MGetGlobalOption");
    return;
  }
  const auto* number = dynamic_cast<CIntOptionNode*>(option);
  // An option without a number of its own has its text parsed in base 10: "12" gives 12, and text
  // that does not start with a number gives 0 without an error.
  out.SetDef(DaValue(number ? number->IntValue()
                            : std::strtoll(option->ValueText().c_str(), nullptr, 10)));
}

void CProfileHandle::MIsLocalizationDefault(DaValueList&, DaValueList& out) {
  CTTPtr<CLocMaster> localisation = ObtainLocMaster();
  // Without a localisation master the answer is 0, the same as for a culture that is not English.
  out.SetDef(DaValue(int64_t{localisation.Peek() && localisation->IsEnglishCulture() ? 1 : 0}));
}
