/*
 * Lets the user walk the folders of one location and choose or create one, while the storage work
 * runs as tasks on one lane. m_AdapterPtr stands for the step under way; while it is set, opening,
 * scanning and creating refuse to start. A step's end comes back through
 * OnBackGroundThreadMessage, which picks what follows: opening leads to a scan, creation to a scan
 * of the parent, closing to the end of the dialog. A handler must therefore release m_AdapterPtr
 * before it queues a follow-up.
 */
#include "ui/browse/SyncBrowseDialog.h"

#include <utility>

#include "attributes/AttributeHelpers.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/system/SystemTexts.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/MessageLoop.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageKinds.h"
#include "storage/locations/CombinedPath.h"

using qv::DialogControl;
using qv::DialogControlKind;
using qv::MakeDialogControl;
using namespace qv::browse;

namespace {

// A location as a location of its own: a single leg becomes one of one leg.
CSPtr OwnLocation(CPathBase* path) {
  // A null path gives a null location, and so does one that cannot be added. Without a location
  // Create_OpenSession shows that the path is undefined; without an initial folder browsing begins
  // at the storage's own start folder.
  if (!path) return CSPtr();
  CSPtr made = CreateObjectByClassKey(CCombinedPath::ClassKey());
  auto* location = static_cast<CCombinedPath*>(made.Get());
  if (!location || !location->AddRelativePathImpl(path, false)) return CSPtr();
  return made;
}

std::string AttributeText(const qv::ComPtr<qv::ISyncAttribute>& attribute) {
  std::string text;
  // Whatever a failed call left in the text is dropped, so callers see a name or nothing.
  if (!attribute || qv::Failed(qv::GetStringAttributeText(attribute.Get(), text))) text.clear();
  return text;
}

// A text that could not be formatted shows as its key.
std::string OrKey(std::string text, const char* key) { return text.empty() ? std::string(key) : text; }

// What the window says of an SFTP server's refusal; empty for one that is
// no refusal, which shows the storage's own text.
std::string RefusalText(const qv::SftpRefusal& refusal) {
  using Kind = qv::SftpRefusal::Kind;
  const qv::SshHostKey& key = refusal.key;
  switch (refusal.kind) {
    // Only this kind goes on to a question in OnTaskFailed; a changed key is reported but not
    // offered for trust.
    case Kind::kUnknownHostKey:
      return GetLocText2(CID("sftp_host_key_unknown"), key.KnownAs(), key.fingerprint);
    case Kind::kChangedHostKey:
      return GetLocText3(CID("sftp_host_key_changed"), key.KnownAs(), key.fingerprint,
                         refusal.knownHosts);
    case Kind::kLoginRefused: return GetLocText(CID("sftp_login_refused"));
    case Kind::kKeyRefused: return GetLocText(CID("sftp_key_refused"));
    case Kind::kKeyUnreadable: return GetLocText(CID("sftp_key_unreadable"));
    case Kind::kNone: break;
  }
  return {};
}

}  // namespace

CSyncBrowseDialog::CSyncBrowseDialog(CPathBase* location, CPathBase* initialFolder)
    : m_LocationPtr(OwnLocation(location)), m_InitialPathPtr(OwnLocation(initialFolder)) {}

CSyncBrowseDialog::~CSyncBrowseDialog() {
  // An opening still on its way is wanted no more: stopped, it gives the lane
  // back now rather than at the server's time-out, which the next dialog's
  // steps on the lane would wait out behind it.
  if (CExplorerBackGroundThreadAdapter* adapter = Adapter(); adapter && !m_spSystem)
    adapter->CancelTask();
  // A task still on its way closes the session and gives the lane back
  // itself (its adapter finds the dialog gone).
  if (m_AdapterPtr || !m_CriterionPtr) return;
  // No task is under way here, but the lane is still held. With a session open, the closing task's
  // adapter gives the lane back after the close, so it must not be released here as well.
  auto* criterion = static_cast<CThreadCriterion*>(m_CriterionPtr.Get());
  if (m_spSystem) {
    // The page went while a session was open: it is closed on the lane.
    auto close = std::make_unique<CBrowseCloseSessionTask>();
    close->m_spSystem = m_spSystem;
    if (CExplorerBackGroundThreadAdapter::InitializeAdapter(nullptr, {}, std::move(close), criterion)) return;
  }
  CBackgroundOperation* background = CBackgroundOperation::Find();
  if (background && IsAliveObject(criterion)) background->ReleaseCriterion(criterion, 1);
}

CCombinedPath* CSyncBrowseDialog::Location() const {
  return static_cast<CCombinedPath*>(m_LocationPtr.Get());
}

CExplorerBackGroundThreadAdapter* CSyncBrowseDialog::Adapter() const {
  return static_cast<CExplorerBackGroundThreadAdapter*>(m_AdapterPtr.Get());
}

void CSyncBrowseDialog::OnInitDialog() {
  m_Model.caption = GetLocText(CID("BROWSE_DIALOG_CAPTION"));
  m_Model.controls = {
      MakeDialogControl(kUp, DialogControlKind::IconButton),
      MakeDialogControl(kPathText, DialogControlKind::ReadOnlyEdit),
      MakeDialogControl(kFolderList, DialogControlKind::List),
      MakeDialogControl(kNewName, DialogControlKind::Edit),
      MakeDialogControl(kMakeFolder, DialogControlKind::Button, GetLocText(CID("MAKE_NEW_FOLDER"))),
      MakeDialogControl(kOk, DialogControlKind::DefaultButton, GetLocText(CID("COMMAND_OK"))),
      MakeDialogControl(kCancel, DialogControlKind::Button, GetLocText(CID("COMMAND_CANCEL"))),
  };
  m_Model.Find(kUp)->icon = "dialog/300.svg";
  SetBusy();
  // The start, as every later step, comes through the loop.
  const std::weak_ptr<const int> life = Life();
  // The call holds a plain pointer to the dialog, so the life is checked before the pointer is
  // used.
  CMessageLoop::Instance().Queue().PostCall([this, life] {
    if (!life.expired()) OnBackGroundThreadMessage(kStart, 0);
  });
}

void CSyncBrowseDialog::SetEnabled(int control, bool enabled) {
  if (DialogControl* found = m_Model.Find(control)) found->enabled = enabled;
}

void CSyncBrowseDialog::SetBusy() {
  // Cancel is not among them, so the user can leave while a task is under way. OnFolderRead
  // enables them again, Up only where there is a parent.
  for (int control : {kOk, kMakeFolder, kNewName, kUp}) SetEnabled(control, false);
}

void CSyncBrowseDialog::EnsureThreadCriterion() {
  // Made with the first task and kept for the later ones, so that they share the lane.
  if (!m_CriterionPtr) m_CriterionPtr = CreateObjectByClassKey(CExplorerThreadCriterion::ClassKey());
}

bool CSyncBrowseDialog::Queue(std::unique_ptr<CBrowseTask> task) {
  EnsureThreadCriterion();
  SetBusy();
  // The pointer is set only after the task is queued. That is early enough even for a task that
  // starts at once, since its messages come through the loop. When queueing fails the pointer is
  // empty.
  m_AdapterPtr = CExplorerBackGroundThreadAdapter::InitializeAdapter(
      this, Life(), std::move(task), static_cast<CThreadCriterion*>(m_CriterionPtr.Get()));
  return static_cast<bool>(m_AdapterPtr);
}

void CSyncBrowseDialog::Create_OpenSession() {
  // OnTaskFailed has cleared the pointer before AskToTrust tries the opening again, so that retry
  // gets past this line.
  if (m_AdapterPtr) return;
  CCombinedPath* location = Location();
  if (!location || !location->IsAttributesDefine()) {
    SetBusy();
    SetStatus(GetLocText(CID("undefined_path_attributes")));
    return;
  }
  auto task = std::make_unique<CBrowseOpenSessionTask>();
  if (!SyncMixedDataCreator::InitPhysicalLevelTypeAndPathCharacteristics(
          location, &task->m_nExplicitType, task->m_Legs))
    return;
  Queue(std::move(task));
}

void CSyncBrowseDialog::Create_CloseSession() {
  // Unlike the other steps, this one does not give way to a task under way: it lets that adapter
  // go and queues the close behind it on the lane. The adapter lives on by its own hold until its
  // task has ended.
  m_AdapterPtr.Release();
  if (!m_spSystem) {
    QV_GENERAL_ERROR("CSyncBrowseDialog::Create_CloseSession");
    return;
  }
  auto task = std::make_unique<CBrowseCloseSessionTask>();
  task->m_spSystem = m_spSystem;
  Queue(std::move(task));
}

void CSyncBrowseDialog::Create_ScanFolder() {
  // The adapter of the step before must have been released, or this returns without a scan.
  if (m_AdapterPtr) return;
  if (!m_spSystem || !m_spFolder) {
    QV_GENERAL_ERROR("CSyncBrowseDialog::Create_ScanFolder");
    return;
  }
  auto task = std::make_unique<CBrowseScanFolderTask>();
  // The task gets its own holds on the session and the folder, so it can finish after the dialog
  // has gone.
  task->m_spSystem = m_spSystem;
  task->m_spFolder = m_spFolder;
  Queue(std::move(task));
}

void CSyncBrowseDialog::Create_CreateNewFolder(qv::ComPtr<qv::ISyncPathAttribute> folder) {
  if (m_AdapterPtr) return;
  if (!m_spSystem || !folder) {
    QV_GENERAL_ERROR("CSyncBrowseDialog::Create_CreateNewFolder");
    return;
  }
  auto task = std::make_unique<CBrowseCreateFolderTask>();
  task->m_spSystem = m_spSystem;
  task->m_spFolder = std::move(folder);
  Queue(std::move(task));
}

void CSyncBrowseDialog::OnBackGroundThreadMessage(uint64_t wParam, uint64_t lParam) {
  if (wParam == kStart) {
    Create_OpenSession();
    Draw();
    return;
  }
  CExplorerBackGroundThreadAdapter* adapter = Adapter();
  CBrowseTask* task = adapter ? adapter->Task() : nullptr;
  // Drops the message of a step that has been replaced. After a Cancel during a scan, the scan's
  // end arrives as kind 4 while the current task is of kind 3.
  if (!task || static_cast<uint64_t>(task->Kind()) != wParam) return;
  // The adapter is dropped below; the task lives on with this hold.
  const CSPtr held(m_AdapterPtr);
  if (lParam == 0) {
    OnTaskStarted(*task);
  } else if (qv::Failed(task->Result())) {
    OnTaskFailed(*task);
  } else {
    switch (task->Kind()) {
      case kOpenSession: OnSessionOpened(*task); break;
      // Returns without Draw, because the dialog has just been ended.
      case kCloseSession: OnSessionClosed(); return;
      case kScanFolder: OnFolderRead(*task); break;
      case kCreateFolder:
        // The creation's adapter must go first, or Create_ScanFolder would take it for a task
        // under way.
        m_AdapterPtr.Release();
        Create_ScanFolder();
        break;
      case kStart: break;
    }
  }
  Draw();
}

void CSyncBrowseDialog::OnTaskStarted(CBrowseTask& task) {
  if (task.Kind() == kOpenSession || task.Kind() == kCloseSession) {
    // The display text: a typed login's password never shows.
    std::string shown;
    // Without a display text the status stays as it was.
    if (!Location() || !Location()->GetDisplayString(shown) || shown.empty()) return;
    SetStatus(task.Kind() == kOpenSession
                  ? OrKey(GetLocText1(CID("msg_reading_drive_info"), shown), "msg_reading_drive_info")
                  : OrKey(GetLocText1(CID("msg_flushing_drive"), shown), "msg_flushing_drive"));
    return;
  }
  const std::string folder = CurrentFolderText();
  SetStatus(task.Kind() == kScanFolder
                ? OrKey(GetLocText1(CID("msg_reading_folder"), folder), "msg_reading_folder")
                : OrKey(GetLocText1(CID("msg_creating_folder"), folder), "msg_creating_folder"));
}

void CSyncBrowseDialog::OnTaskFailed(CBrowseTask& task) {
  // The task's own message comes first, then the system text for the low 16 bits of the result:
  // 0x80070005 gives 5. A refusal's text or that of a missing folder then replaces either.
  std::string text = task.Message();
  if (text.empty()) text = FormatSystemErrorText(static_cast<uint32_t>(task.Result()) & 0xFFFF, false);
  // Only an opening task has this field, so the kind is checked before the cast.
  const qv::SftpRefusal refusal = task.Kind() == kOpenSession
                                      ? static_cast<CBrowseOpenSessionTask&>(task).m_Refusal
                                      : qv::SftpRefusal{};
  if (std::string told = RefusalText(refusal); !told.empty()) text = std::move(told);
  // A folder that is not there is never shown as an empty one.
  const bool missing = task.Kind() == kScanFolder && task.Result() == qv::E_PATH_NOT_FOUND;
  if (missing)
    text = OrKey(GetLocText1(CID("browse_folder_missing"), CurrentFolderText()), "browse_folder_missing");
  SetStatus(text);
  SetBusy();
  m_strSelection.clear();
  // Released before the retries below, as Create_ScanFolder and Create_OpenSession return at once
  // while an adapter is set.
  m_AdapterPtr.Release();
  // A failed scan climbs one level and tries again, until a folder can be read or no parent is
  // left. With c missing in b and b missing in a, the scans go c, b, a; the notice keeps the text
  // for c, and OnFolderRead shows it above a's folders.
  if (task.Kind() == kScanFolder && GoToParentFolder()) {
    // The folder asked for is the one to name, not a missing one above it.
    if (missing && m_strNotice.empty()) m_strNotice = std::move(text);
    Create_ScanFolder();
  }
  if (refusal.kind == qv::SftpRefusal::Kind::kUnknownHostKey) AskToTrust(refusal.key);
}

void CSyncBrowseDialog::AskToTrust(const qv::SshHostKey& key) {
  // The refusal shows behind the question, and stays when it is declined.
  Draw();
  const std::string question = GetLocText2(CID("sftp_trust_host_key"), key.KnownAs(), key.fingerprint);
  // Any answer but 1 declines. The dialog may have ended while the question stood, so IsShown is
  // asked before the key is stored.
  if (AskOverDialog(question, qv::PageBoxButtons::YesNo) != 1 || !IsShown()) return;
  // The opening is tried again only once the key is stored, since the server would otherwise still
  // be unknown.
  if (!qv::SftpProtocol::TrustHostKey(key)) {
    SetStatus(GetLocText1(CID("sftp_host_key_not_stored"), qv::SftpProtocol::OwnKnownHostsPath()));
    return;
  }
  Create_OpenSession();
}

void CSyncBrowseDialog::OnSessionOpened(CBrowseTask& task) {
  // The dialog now shares the session, and from here on leaving means closing it by a task.
  m_spSystem = task.m_spSystem;
  if (!m_spSystem) {
    QV_GENERAL_ERROR("CSyncBrowseDialog::OnSessionOpened");
    return;
  }
  m_spFolder.Reset();
  // Browsing starts at the folder the storage names; a success without a folder counts as E_FAIL.
  if (const qv::HRESULT hr = m_spSystem->GetSpecialPath(0, m_spFolder.Out()); qv::Failed(hr) || !m_spFolder) {
    AddHResultError(static_cast<uint32_t>(qv::Failed(hr) ? hr : qv::E_FAIL));
    return;
  }
  if (auto* initial = static_cast<CCombinedPath*>(m_InitialPathPtr.Get())) {
    // The legs are followed from that start folder, each as a child of the one before: legs a and
    // b end at b in a. Legs without a text are skipped.
    for (const CPathBasePtr& leg : LegsOf(initial->GetLegList().Peek())) {
      std::string name;
      if (!leg.Peek() || !leg.Peek()->GetAsString(name) || name.empty()) continue;
      if (!AddPathLeg(name)) return;
    }
  }
  m_AdapterPtr.Release();
  Create_ScanFolder();
}

void CSyncBrowseDialog::OnSessionClosed() {
  m_spSystem.Reset();
  m_AdapterPtr.Release();
  CBackgroundOperation* background = CBackgroundOperation::Find();
  if (auto* criterion = static_cast<CThreadCriterion*>(m_CriterionPtr.Get()); background && criterion) {
    // The lane goes back before the dialog ends, and clearing m_CriterionPtr keeps the destructor
    // from releasing it a second time.
    background->ReleaseCriterion(criterion, 1);
    m_CriterionPtr.Release();
  }
  EndDialog(m_bResult ? kEndOk : kEndCancel);
}

void CSyncBrowseDialog::OnFolderRead(CBrowseTask& task) {
  DialogControl* list = m_Model.Find(kFolderList);
  list->entries.clear();
  // -1 means that no row is selected.
  list->selected = -1;
  for (const qv::ComPtr<qv::ISyncItemCharacteristics>& item :
       static_cast<CBrowseScanFolderTask&>(task).m_Found) {
    qv::ComPtr<qv::ISyncPathAttribute> location;
    qv::ComPtr<qv::ISyncAttribute> name;
    qv::HRESULT hr = item->GetLocation(location.Out());
    if (qv::Succeeded(hr)) hr = location ? location->GetHumanReadableName(name.Out()) : qv::E_FAIL;
    if (qv::Failed(hr)) {
      AddHResultError(static_cast<uint32_t>(hr));
      return;
    }
    list->entries.push_back(AttributeText(name));
  }
  m_Model.Find(kPathText)->text = CurrentFolderText();
  for (int control : {kOk, kMakeFolder, kNewName}) SetEnabled(control, true);
  SetEnabled(kUp, HasParentFolder());
  // Taking the notice also empties it, so it shows for one reading only. Without a notice this
  // clears the message about reading the folder.
  SetStatus(std::exchange(m_strNotice, {}));
  // OnMakeNewFolder left the name of the folder it made. It is cleared after use, so that a later
  // reading does not select by it.
  if (!m_strSelection.empty()) {
    // Names on these storages differ by case: only the same name is the folder.
    for (size_t index = 0; index < list->entries.size(); ++index)
      if (list->entries[index] == m_strSelection) list->selected = static_cast<int>(index);
    m_strSelection.clear();
  }
  m_Model.Find(kNewName)->text.clear();
  // Released last; from here the next step can be queued.
  m_AdapterPtr.Release();
}

// Moves m_spFolder one level down, to the child the storage makes of the name. The folder changes
// only when every call has worked, so after false it is where it was. Nothing is read here; the
// caller queues the scan.
bool CSyncBrowseDialog::AddPathLeg(const std::string& name) {
  if (!m_spSystem || !m_spFolder) {
    QV_GENERAL_ERROR("CSyncBrowseDialog::AddPathLeg");
    return false;
  }
  qv::ComPtr<qv::ISyncAttribute> text;
  qv::ComPtr<qv::ISyncPathAttribute> child;
  qv::HRESULT hr = qv::MakeStringAttribute(NullCID, name.c_str(), text);
  if (qv::Succeeded(hr)) hr = m_spSystem->CreatePathAttribute(text.Get(), m_spFolder.Get(), child.Out());
  // A success without a path must not pass, or m_spFolder would become empty.
  if (qv::Succeeded(hr) && !child) hr = qv::E_FAIL;
  if (qv::Failed(hr)) {
    // A name the storage will not take as a child says why where the user looks.
    SetStatus(FormatSystemErrorText(static_cast<uint32_t>(hr), false));
    return false;
  }
  m_spFolder = std::move(child);
  return true;
}

bool CSyncBrowseDialog::HasParentFolder() const {
  qv::ComPtr<qv::ISyncPathAttribute> parent;
  return m_spFolder && qv::Succeeded(m_spFolder->GetParentPath(parent.Out())) && parent;
}

// Changes only the path held here. It returns false where there is no parent, which ends the climb
// in OnTaskFailed.
bool CSyncBrowseDialog::GoToParentFolder() {
  qv::ComPtr<qv::ISyncPathAttribute> parent;
  if (!m_spFolder || qv::Failed(m_spFolder->GetParentPath(parent.Out())) || !parent) return false;
  m_spFolder = std::move(parent);
  return true;
}

std::string CSyncBrowseDialog::CurrentFolderText() const {
  std::string text;
  if (!m_spFolder || !qv::GetHumanReadablePathText(m_spSystem.Get(), m_spFolder.Get(), text)) text.clear();
  return text;
}

void CSyncBrowseDialog::OnEvent(const qv::DialogEvent& event) {
  const DialogControl* control = m_Model.Find(event.control);
  // A closing event need not name a known control, so control may be null in that branch; the
  // others run only with an enabled one.
  const bool closing = event.action == qv::DialogEvent::Action::Close || event.control == kCancel;
  // A control the dialog disabled does nothing, whatever the page sent.
  if (!closing && (!control || !control->enabled)) return;
  if (closing) {
    OnCancel();
  } else if (event.action == qv::DialogEvent::Action::DoubleClick && event.control == kFolderList) {
    // The scan follows only when the storage took the name; otherwise the list stays and the
    // status says why.
    if (control->selected >= 0 && AddPathLeg(control->entries[static_cast<size_t>(control->selected)]))
      Create_ScanFolder();
  } else if (event.action == qv::DialogEvent::Action::Click && event.control == kUp) {
    if (GoToParentFolder()) Create_ScanFolder();
  } else if (event.action == qv::DialogEvent::Action::Click && event.control == kMakeFolder) {
    OnMakeNewFolder();
  } else if (event.action == qv::DialogEvent::Action::Click && event.control == kOk) {
    OnOK(event.focus);
  }
  Draw();
}

void CSyncBrowseDialog::OnMakeNewFolder() {
  DialogControl& edit = *m_Model.Find(kNewName);
  DialogControl& list = *m_Model.Find(kFolderList);
  const std::string name = edit.text;
  const std::string defaultName = GetLocText(CID("msg_default_folder_name"));
  // An empty field gets the default name and the focus, and nothing is created. The default name
  // itself is not created either; the user has to change it first.
  if (name.empty() || name == defaultName) {
    edit.text = defaultName;
    m_Model.focus = kNewName;
    return;
  }
  // A folder already in the list is selected instead of created. The comparison is exact, so
  // Photos and photos are two names.
  for (size_t index = 0; index < list.entries.size(); ++index) {
    if (list.entries[index] == name) {
      list.selected = static_cast<int>(index);
      return;
    }
  }
  // The folder read after the creation lists the parent and selects the new one.
  const qv::ComPtr<qv::ISyncPathAttribute> parent = m_spFolder;
  // AddPathLeg is used here to get the child's path, and m_spFolder points at the child for a
  // moment. The exchange takes that path out and puts the parent back: with a shown and b typed,
  // the task gets b in a while m_spFolder is a again.
  if (!AddPathLeg(name)) return;
  qv::ComPtr<qv::ISyncPathAttribute> created = std::exchange(m_spFolder, parent);
  m_strSelection = name;
  Create_CreateNewFolder(std::move(created));
}

void CSyncBrowseDialog::OnOK(int focus) {
  if (m_spSystem) {
    // With the focus in the name field OK creates the folder, and the dialog stays open.
    if (focus == kNewName) {
      OnMakeNewFolder();
      return;
    }
    const DialogControl& list = *m_Model.Find(kFolderList);
    // A selected row is the choice, otherwise the folder shown: with a open, selecting b chooses b
    // in a, and selecting nothing chooses a.
    if (list.selected >= 0) AddPathLeg(list.entries[static_cast<size_t>(list.selected)]);
    // From here on m_strSelection holds the chosen path, no longer a name to select. The result
    // counts as OK only when that path has a text.
    m_strSelection.clear();
    m_bResult = m_spFolder && qv::GetHumanReadablePathText(m_spSystem.Get(), m_spFolder.Get(), m_strSelection);
  } else {
    m_bResult = 0;
  }
  CloseDialog();
}

void CSyncBrowseDialog::OnCancel() {
  m_bResult = 0;
  CloseDialog();
}

// m_bResult must be settled before this call. With a session open the dialog ends only later, when
// OnSessionClosed reads it; without one it ends at once, and the destructor cancels an opening
// still under way.
void CSyncBrowseDialog::CloseDialog() {
  SetBusy();
  if (m_spSystem)
    Create_CloseSession();
  else
    EndDialog(m_bResult ? kEndOk : kEndCancel);
}
