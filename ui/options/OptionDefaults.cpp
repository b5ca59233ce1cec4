// Defaults of the options window: the page's options go back to their
// defaults in the edited trees, once the user said yes.
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/model/AssociationSettings.h"
#include "settings/model/SettingsKeys.h"
#include "ui/options/OptionHandle.h"

namespace {

// Whose defaults a page takes; this decides which tree is reset and which settings object does it.
enum class DefaultsOf { kNothing, kApplication, kEveryJob, kJob, kJobPage };

// Both ends of the two ranges belong to them. A type that no test takes gives kNothing, and the
// command then ends without asking the user.
DefaultsOf DefaultsOfPage(int32_t internalType) {
  if (internalType >= qv::kInternalTypeAppRoot && internalType <= qv::kInternalTypeNotificationsPage)
    return DefaultsOf::kApplication;
  if (internalType == qv::options::kInternalTypeProfileRoot) return DefaultsOf::kEveryJob;
  if (internalType == qv::kInternalTypeJobRoot) return DefaultsOf::kJob;
  if (internalType >= qv::kInternalTypeSynchronizationPage &&
      internalType <= qv::kInternalTypeCustomActionsPage)
    return DefaultsOf::kJobPage;
  return DefaultsOf::kNothing;
}

// Any job's settings serve: the job defaults are the same for all jobs.
CAssociationSettings* FirstJobSettings() {
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!runner || !runner->GetProfileDoc()) {
    QV_GENERAL_ERROR("COptionHandle::MOptionsWndDefault");
    return nullptr;
  }
  CSlnDoAssocSync* job = qv::options::FirstJob(runner);
  // Null without an error when the profile has no job; the callers then leave the options as they
  // are.
  return job ? job->m_Settings.Peek() : nullptr;
}

}  // namespace

// Finds out what the page covers, asks the user, resets the edited nodes and redraws the window.
// The live settings are not touched here: they take the defaults only when Apply hands the edits
// on.
void COptionHandle::MOptionsWndDefault(DaValueList& in, DaValueList&) {
  if (!Frame()) {
    QV_GENERAL_ERROR("COptionHandle::MOptionsWndDefault");
    return;
  }
  COptionNode* node = qv::options::RequiredNode(in, PR_Def, "PR_Def", "COptionHandle::MOptionsWndDefault");
  if (!node) return;
  // Keeps the node alive while the question is open and the defaults are set.
  const COptionNodePtr held(node);
  const DefaultsOf defaults = DefaultsOfPage(node->m_nInternalType);
  // Tested before the box is built, so a page without defaults raises no question.
  if (defaults == DefaultsOf::kNothing) return;
  qv::ErrorBoxRequest box;
  box.owner = static_cast<int64_t>(GetWindow());
  box.caption = CThreadGlobals::Instance().ApplicationName();
  box.text = GetLocText1(CID("default_option_settings_page"), qv::options::CaptionText(*node));
  box.buttons = qv::BoxButtons::YesNo;
  box.icon = qv::BoxIcon::Warning;
  if (qv::ShowErrorBox(box) == qv::BoxAnswer::No) return;
  switch (defaults) {
    case DefaultsOf::kApplication:
      CallDefaultGlobalSettings(node);
      break;
    case DefaultsOf::kEveryJob:
      // The profile page stands for the jobs below it, so the whole edited list is passed and not
      // the node.
      CallDefaultJobListSettings(m_spJobListEdit.Peek());
      break;
    case DefaultsOf::kJob:
    case DefaultsOf::kJobPage:
      // A job and a single page of it take the same way; the node passed on sets how much is
      // reset.
      CallDefaultJobSettings(m_spJobListRef.Peek(), m_spJobListEdit.Peek(), node);
      // The defaults replace the filter rules, and the window's buttons on them.
      if (defaults == DefaultsOf::kJob || node->m_nInternalType == qv::kInternalTypeFiltersPage)
        InitializeFilters(node);
      break;
    case DefaultsOf::kNothing:
      return;
  }
  // Comes last, so that the window shows the new values and the filter buttons just prepared.
  RefreshWindow();
}

void COptionHandle::CallDefaultGlobalSettings(COptionNode* node) {
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  // An error is already pending, so no second one is raised over it.
  if (HasPendingError()) return;
  if (!settings.Peek()) {
    QV_GENERAL_ERROR("COptionHandle::CallDefaultGlobalSettings");
    return;
  }
  // The settings object fills the node it is given, here the edited page, not its own options.
  Invoke1(settings.Peek(), M_SetDefaultOptions, PR_Def, DaValue::Strong(node));
}

// The first job's settings object fills the edited nodes of the whole list, one after the other.
// An empty profile or a null list leaves nothing to do.
void COptionHandle::CallDefaultJobListSettings(COptionNode* list) {
  CAssociationSettings* settings = list ? FirstJobSettings() : nullptr;
  if (!settings) return;
  for (const COptionNodePtr& job : list->ChildNodes()) {
    // The filters are prepared after the defaults, since these replace the rules that the buttons
    // hang on.
    Invoke1(settings, M_SetDefaultOptions, PR_Def, DaValue::Strong(job.Peek()));
    InitializeFilters(job.Peek());
  }
}

void COptionHandle::CallDefaultJobSettings(COptionNode* reference, COptionNode* edited,
                                           COptionNode* node) {
  // The node must lie in the edited job list and have a twin in the reference list; otherwise
  // nothing is reset.
  if (!FindTwin(edited, reference, node).Peek()) return;
  if (CAssociationSettings* settings = FirstJobSettings())
    Invoke1(settings, M_SetDefaultOptions, PR_Def, DaValue::Strong(node));
}
