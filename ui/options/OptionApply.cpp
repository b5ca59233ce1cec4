// Apply and OK of the options window. Apply first checks all that can
// refuse (the settings, the runner and its profile, the job lists, every new
// job name), so that a refusal changes nothing; it writes the application
// settings from a copy before the live ones take the edits, so that a write
// that fails leaves both the file and the settings as they were; then the
// jobs take their names and options, the profile its order and groups, and
// the profile is written at once.
#include "engine/documents/ProfileDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/serialization/SlnSerializeFunc.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AppSettingsFile.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/model/SettingsStateMaster.h"
#include "settings/options/OptionRecord.h"
#include "ui/options/OptionComparison.h"
#include "ui/options/OptionFrameWnd.h"
#include "ui/options/OptionHandle.h"

namespace {

using qv::options::CaptionText;
using qv::options::SetCaptionText;

constexpr const char* kApplyPlace = "COptionHandle::MOptionsWndApply";

struct JobEdit {
  COptionNode* live;
  COptionNode* edited;
  CSlnDoAssocSync* job;
  bool renamed = false;
  std::string newName;
};

bool IsBlank(const std::string& name) {
  return name.find_first_not_of(" \t") == std::string::npos;
}

// The job names in the order the list shows them.
std::vector<std::string> EntryNames(COptionNode* list) {
  std::vector<std::string> names;
  for (const COptionNodePtr& child : list->ChildNodes())
    if (child.Peek() && child->m_nNodeType == qv::kNodeTypeListEntry)
      names.push_back(child->ValueText());
  return names;
}

// Ends an Apply: the flag goes, and a profile change that came meanwhile
// rebuilds the window now.
class ApplyRun {
 public:
  explicit ApplyRun(COptionHandle& handle) : m_Handle(handle) { m_Handle.m_nApplying = 1; }
  ~ApplyRun() {
    m_Handle.m_nApplying = 0;
    if (!m_Handle.m_nProfileChangedDuringApply) return;
    m_Handle.m_nProfileChangedDuringApply = 0;
    InvokeNoParams(&m_Handle, M_OnSyncProfileChanged);
  }
  ApplyRun(const ApplyRun&) = delete;
  ApplyRun& operator=(const ApplyRun&) = delete;

 private:
  COptionHandle& m_Handle;
};

// The user is told without an error left pending, which would stop the rest.
void Tell(CDAHtmlFrameWnd* frame, const std::string& text) {
  qv::ErrorBoxRequest box;
  box.owner = frame ? static_cast<int64_t>(frame->SystemWindow()) : 0;
  box.caption = CThreadGlobals::Instance().ApplicationName();
  box.text = text;
  qv::ShowErrorBox(box);
}

// The refusal of a new name, or none: a blank name, or one another job has
// or gets. A swap of two names is refused too: the first rename would meet
// the other job's name.
std::string RefusalOf(const std::vector<JobEdit>& edits, const CSyncProfileDoc& profile) {
  for (size_t i = 0; i < edits.size(); ++i) {
    const JobEdit& edit = edits[i];
    if (!edit.job || !edit.renamed) continue;
    const std::string oldName = edit.job->GetAssocName();
    if (IsBlank(edit.newName)) return GetLocText1(CID("msg_options_job_name_empty"), oldName);
    const CIPtr<qv::IJobDocument> holder = profile.GetAssocByName(edit.newName);
    bool taken = holder.Peek() && holder.Peek() != edit.job;
    for (size_t j = 0; j < edits.size() && !taken; ++j)
      taken = j != i && edits[j].renamed && edits[j].newName == edit.newName;
    if (taken) return GetLocText2(CID("msg_options_job_name_taken"), oldName, edit.newName);
  }
  return {};
}

}  // namespace

bool COptionHandle::Apply() {
  const ApplyRun run(*this);
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  if (HasPendingError()) return false;
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!settings.Peek() || !runner || !runner->GetProfileDoc() || !m_spJobListRef.Peek() ||
      !m_spJobListEdit.Peek() || !m_spOrderRef.Peek() || !m_spOrderEdit.Peek()) {
    QV_GENERAL_ERROR(kApplyPlace);
    return false;
  }
  const CSPtr heldRunner(runner);
  const std::vector<COptionNodePtr> lives = m_spJobListRef->ChildNodes();
  const std::vector<COptionNodePtr> edits = m_spJobListEdit->ChildNodes();
  if (lives.size() != edits.size()) {
    QV_GENERAL_ERROR(kApplyPlace);
    return false;
  }
  std::vector<JobEdit> jobs;
  for (size_t i = 0; i < lives.size(); ++i) {
    if (!lives[i].Peek() || !edits[i].Peek()) {
      QV_GENERAL_ERROR(kApplyPlace);
      return false;
    }
    JobEdit edit{lives[i].Peek(), edits[i].Peek(), qv::options::JobOfOptionRoot(runner, lives[i].Peek()),
                 false, {}};
    if (qv::options::IsRetitled(*edit.edited)) {
      edit.renamed = true;
      edit.newName = CaptionText(*edit.edited);
      if (!edit.job) {
        QV_GENERAL_ERROR(kApplyPlace);
        return false;
      }
    }
    jobs.push_back(std::move(edit));
  }
  if (const std::string refusal = RefusalOf(jobs, *runner->GetProfileDoc()); !refusal.empty()) {
    AddErrorMessage(refusal);
    return false;
  }

  bool appChanged = false;
  if (COptionNode* live = settings->Options(); live && m_spAppOptionsEdit.Peek()) {
    const DaValue copy = DaValue::Duplicate(DaValue::Strong(settings.Peek()));
    auto* written = dynamic_cast<CAppSettings*>(copy.GetPtr());
    if (!written || !written->Options()) {
      QV_GENERAL_ERROR(kApplyPlace);
      return false;
    }
    written->Options()->CopyValuesByName(m_spAppOptionsEdit.Peek());
    appChanged = written->Options()->m_nChangeCount != 0;
    if (appChanged && !qv::AreSettingsAdministrated()) {
      std::string path;
      if (qv::Failed(qv::AppSettingsFilePath(path)) || !qv::SaveAppSettingsFile(*written, path))
        return false;
    }
    if (appChanged) live->CopyValuesByName(m_spAppOptionsEdit.Peek());
  }

  bool groupsChanged = m_spGroupsRef.Peek() && m_spGroupsEdit.Peek() &&
                       !qv::options::SameOptions(m_spGroupsRef.Peek(), m_spGroupsEdit.Peek());
  bool jobsChanged = EntryNames(m_spOrderRef.Peek()) != EntryNames(m_spOrderEdit.Peek());
  for (const JobEdit& edit : jobs) {
    if (edit.renamed) {
      const std::string oldName = edit.job->GetAssocName();
      Invoke1(edit.job, M_SetAssocName, PR_Def, DaValue(NewStringObject(edit.newName)));
      if (edit.job->GetAssocName() == edit.newName) {
        edit.edited->ResetValue(edit.newName);
        SetCaptionText(*edit.live, edit.newName);
        edit.live->ResetValue(edit.newName);
        jobsChanged = true;
      } else {
        // The job kept its name: so do the window's captions.
        SetCaptionText(*edit.edited, edit.edited->ValueText());
        for (const COptionNodePtr& entry : m_spOrderEdit->ChildNodes())
          if (entry.Peek() && entry->ValueText() == edit.edited->ValueText())
            SetCaptionText(*entry.Peek(), entry->ValueText());
        RefreshView(edit.edited, 2);
        Tell(Frame(), GetLocText2(CID("msg_options_rename_refused"), oldName, edit.newName));
      }
    }
    // An unchanged job is left alone: even a date's text taken over would
    // tell the job its filters changed.
    if (qv::options::SameOptions(edit.live, edit.edited)) continue;
    jobsChanged = true;
    edit.live->CopyValuesByName(edit.edited);
  }
  if (HasPendingError()) return false;
  if (jobsChanged) {
    std::vector<COptionNodePtr> before = m_spOrderRef->ChildNodes();
    runner->ProfileReorderedOptionChanged(before, m_spOrderEdit->ChildNodes());
  }
  if (groupsChanged) runner->ProfileGroupOptionChanged(m_spGroupsEdit.Peek());
  if (!jobsChanged && !appChanged && !groupsChanged) return !HasPendingError();
  InvokeNoParams(runner, M_FireProfileOptionChanged);
  if (HasPendingError() || (!jobsChanged && !groupsChanged)) return !HasPendingError();
  // Written now, not a moment later: the user sees a failure while the window is open.
  if (!qv::AreSettingsAdministrated() && runner->SaveProfile()) {
    const CSlnSerializeFunc* serializer = runner->GetProfileSerializer();
    if (serializer && serializer->m_StdErrorPtr.Peek()) return false;
  }
  return !HasPendingError();
}

void COptionHandle::MOptionsWndApply(DaValueList&, DaValueList&) { Apply(); }

void COptionHandle::MOptionsWndOk(DaValueList&, DaValueList&) {
  if (!Frame()) {
    QV_GENERAL_ERROR("COptionHandle::MOptionsWndOk");
    return;
  }
  // A refusal or a failed write keeps the window open with its edits.
  if (Apply()) InvokeNoParams(this, M_TryToCloseCWnd);
}
