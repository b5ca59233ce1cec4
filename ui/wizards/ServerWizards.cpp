// The wizards of drives, network shares, FTP and SFTP servers, and the bases
// every other wizard builds on: the location text, the security layer, the
// password, the login and the security mode.
#include "engine/profile/AllProfileWnds.h"
#include "framework/containers/UnivList.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringMaster.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/PathDefinitions.h"
#include "ui/FolderBrowser.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/PageFolderPicker.h"
#include "ui/WndHandle.h"
#include "ui/wizards/PathWizards.h"
#include "ui/wizards/WizardTexts.h"

namespace {

namespace ui = qv::wizard_ui;

// A port the protocols can have: 1 to 65535.
constexpr const char* kPortPattern =
    "([1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])";

using qv::wizard_text::SameIgnoringCase;

// A value as the user's text: a string object's text, another object's
// display text; false for no object.
bool UserText(const DaValue& value, std::string& text) {
  // A value that is not an object leaves the text untouched, so a caller that passes in a fresh
  // string reads a plain number as an empty text.
  if (!value.IsObject()) return false;
  // The string object is tried first, and the rendered display text is used only when that gives
  // nothing. The result tells whether either of the two worked.
  return GetStringObjectText(value, text) || RenderValueText(value, DaValue(), text);
}

// The window that owns the dialogs a wizard opens: the current profile
// window's, or none when there is no such window.
bool ProfileWindow(qv::WindowHandle& owner) {
  // The handle stays in a local for the whole function because the window below is a plain pointer
  // taken out of it.
  const CSPtr handle = GetCurrentProfileWnd();
  auto* window = dynamic_cast<CWndHandle*>(handle.Get());
  if (!window) return false;
  // A window without a frame still counts as found: the owner becomes kNoWindow and the result is
  // true. A caller that cannot do without an owner has to test it as well, as BrowsePrivateKeyPath
  // does.
  owner = window->Frame() ? window->Frame()->SystemWindow() : qv::kNoWindow;
  return true;
}

}  // namespace

// The location text

const CWizardPropertyTable& CPathURLWizard::Table() {
  static const CWizardPropertyEntry entries[] = {
      {CID("property_URL"), 0, CID("wizard_URL"), CID("wizard_des_URL"), ui::kTextWithHelper,
       nullptr, static_cast<WizardGetter>(&CPathURLWizard::GetURL),
       static_cast<WizardSetter>(&CPathURLWizard::SetURL), nullptr, nullptr, nullptr,
       static_cast<WizardGetter>(&CPathURLWizard::BrowseURL)},
      {}};
  // The parent is passed as its Table function, not as a finished table. The tables form a chain
  // this way: login leads to password, password to the security layer, the security layer to this
  // location row, and this row to the base.
  static const CWizardPropertyTable table{&CPathWizardBase::Table, entries, 100};
  return table;
}

// Only the location row gets more than the base description. The sentence from UsedFolderText is
// added after a space when there is one, and an empty text adds nothing, not even the space.
std::string CPathURLWizard::DescriptionOf(const CWizardPropertyEntry& entry) {
  std::string text = CPathWizardBase::DescriptionOf(entry);
  if (entry.key != CID("property_URL")) return text;
  if (const std::string used = UsedFolderText(); !used.empty()) text += " " + used;
  return text;
}

// Splits the location into the server's text without its prefix and the folder below it, joined
// with slashes. With legs "a" and "b" the folder is "a/b"; with nothing below the server it is
// empty and the result is still true. False means that there is no device leg or that it gives no
// text, and the folder is then not cleared.
bool CPathURLWizard::ServerAndFolder(std::string& server, std::string& folder) const {
  CPathBasePtr device;
  if (!GetDeviceLeg(device) || !device->GetAsStringWithoutPrefix(server)) return false;
  folder.clear();
  // What lies below the server is either a combined path, whose legs are walked one by one, or a
  // single leg. A null second path fails both casts and leaves the list empty.
  const CCombinedPath* below = dynamic_cast<CCombinedPath*>(m_spSecondPath.Get());
  std::vector<CPathBasePtr> legs;
  if (below)
    legs = LegsOf(below->m_lLegs.Peek());
  else if (auto* leg = dynamic_cast<CPathBase*>(m_spSecondPath.Get()))
    legs.emplace_back(leg);
  for (const CPathBasePtr& leg : legs) {
    std::string name;
    // Legs that are null, give no text or have an empty name are skipped, so the joined folder
    // gets no doubled or trailing slash from them.
    if (!leg.Peek() || !leg.Peek()->GetAsString(name) || name.empty()) continue;
    folder += (folder.empty() ? "" : "/") + name;
  }
  return true;
}

// Decides whether an entered text still names the current location. On a path that starts with a
// server name "Data" and "data" are the same place; on the other kinds the case has to match,
// since two folders may differ in nothing else.
bool CPathURLWizard::SameLocationText(const std::string& a, const std::string& b) const {
  auto* edited = dynamic_cast<CPathBase*>(m_spEditedPath.Get());
  if (edited && GetPathDeviceKind(edited) == qv::leg::kServerName)
    return SameIgnoringCase(a, b);
  return a == b;
}

// Shows the applied location. A text that SetURL has put aside in m_strURL does not appear here
// until ApplyPendingEdits has turned it into a path.
DaValue CPathURLWizard::GetURL() {
  CCombinedPath* combined = CombinedPath();
  if (!combined) return DaValue();
  // A folder not yet placed anywhere shows an empty location to fill in.
  const CTTPtr<CUnivList> legs = combined->GetLegList();
  // An empty text and an empty value mean different things here: the text is a location to be
  // filled in, the empty value says there is no combined path or that it could not be written as
  // text.
  if (legs.Peek() && legs.Peek()->GetCount() == 0) return qv::wizard_text::Make("");
  std::string text;
  if (!combined->GetAsString(text)) return DaValue();
  return qv::wizard_text::Make(text);
}

// Takes the location in two steps. A new text is only kept in m_strURL and parsed later by
// ApplyPendingEdits, while an erased text acts at once and removes the folder.
void CPathURLWizard::SetURL(const DaValue& value) {
  std::string text;
  UserText(value, text);
  // A failed conversion also leaves the text empty. Without this return it would be taken for an
  // erased location and the folder would be dropped.
  if (HasPendingError()) return;
  if (text.empty()) {
    // The folder below the store is dropped; the store stays.
    m_strURL.clear();
    m_spSecondPath = CSPtr();
    CreateCombinePath();
    return;
  }
  std::string shown;
  // A text equal to the current location clears m_strURL, which also cancels an earlier edit.
  // Going from A to B and back to A therefore leaves nothing to parse, and the path is not
  // rebuilt.
  if (CombinedPath() && CombinedPath()->GetAsString(shown) && SameLocationText(shown, text))
    m_strURL.clear();
  else
    m_strURL = text;
}

// Turns the pending text into a device and the rest below it without changing the wizard. That
// lets BrowseURL look at a location that has been typed but not applied.
bool CPathURLWizard::ParsePendingLocation(CPathBasePtr& device, CPathBasePtr& rest) const {
  // The storage of the same kind keeps what its other rows set (login,
  // port, security layer): the text names only the place.
  device = CopyOfPath(dynamic_cast<CPathBase*>(m_spEditedPath.Get()));
  return CFuncPathDefinitions::CreatePathFromString(m_strURL, device, rest);
}

// Does nothing without a pending text, so it can be called repeatedly. Both halves of the path are
// replaced together before CreateCombinePath joins them again.
void CPathURLWizard::ApplyPendingEdits() {
  if (m_strURL.empty()) return;
  CPathBasePtr device, rest;
  if (ParsePendingLocation(device, rest)) {
    m_spEditedPath = CSPtr(device.Peek());
    m_spSecondPath = CSPtr(rest.Peek());
    CreateCombinePath();
  }
  // The text is dropped whether or not it could be parsed. After a failure the old path stays in
  // place and a second call does not try the same text again.
  m_strURL.clear();
}

// Opens the folder dialog on the pending location, or on the applied one, and returns the chosen
// text. An empty value stands for no profile window, a pending text that cannot be parsed, or a
// dialog that gave no choice.
DaValue CPathURLWizard::BrowseURL() {
  qv::WindowHandle owner;
  if (!ProfileWindow(owner)) return DaValue();
  // A location typed and not applied yet is where the dialog looks.
  CPathBasePtr device(dynamic_cast<CPathBase*>(m_spEditedPath.Get()));
  CPathBasePtr rest(dynamic_cast<CPathBase*>(m_spSecondPath.Get()));
  if (!m_strURL.empty() && !ParsePendingLocation(device, rest)) return DaValue();
  std::string chosen;
  if (!CreateBrowseDialogForPath(owner, device.Peek(), rest.Peek(), chosen)) return DaValue();
  // The server's settings are kept only when no edit is pending, because a pending text may name
  // another server than m_spEditedPath. After a match the text is read back from the combined
  // path, so it is the location's own wording; handed to SetURL, it compares equal and leaves
  // nothing pending.
  if (m_strURL.empty() && KeepServerOfPick(chosen) && CombinedPath()) CombinedPath()->GetAsString(chosen);
  return qv::wizard_text::Make(chosen);
}

// The dialog names the folder without the server's port, login or modes: a
// folder picked on the location's own server (same kind, same host) takes
// only the folder below it, and the server keeps its settings. True when it
// did; the location's own text is then the one to show.
bool CPathURLWizard::KeepServerOfPick(const std::string& chosen) {
  // The tests run from the cast to the host comparison and change nothing until all of them hold.
  // Host names are compared exactly, so a different spelling counts as another server and the
  // chosen text is returned as the dialog gave it.
  auto* edited = dynamic_cast<CPathBase*>(m_spEditedPath.Get());
  CPathBasePtr device, rest;
  std::string ownHost, pickedHost;
  if (!edited || !CFuncPathDefinitions::CreatePathFromString(chosen, device, rest) || !device.Peek() ||
      device.Peek()->GetClassKey() != edited->GetClassKey() || !edited->GetAsStringWithoutPrefix(ownHost) ||
      !device.Peek()->GetAsStringWithoutPrefix(pickedHost) || ownHost != pickedHost)
    return false;
  // Only the part below the server is replaced; m_spEditedPath, which carries the port and login,
  // is left alone. The combined path has to be rebuilt afterwards or it would still show the old
  // folder.
  m_spSecondPath = CSPtr(rest.Peek());
  CreateCombinePath();
  return true;
}

// The security layer

const CWizardPropertyTable& CExtendedSecurityLevelWizard::Table() {
  using Self = CExtendedSecurityLevelWizard;
  static const CWizardPropertyEntry entries[] = {
      {CID("SecurityLayerState"), 0, CID("wizard_SecurityLayer"), NullCID, ui::kChoice, nullptr,
       static_cast<WizardGetter>(&Self::GetSecurityLayerState),
       static_cast<WizardSetter>(&Self::SetSecurityLayerState), nullptr,
       static_cast<WizardGetter>(&Self::GetAvailableSecurityLayers),
       static_cast<WizardStateDescription>(&Self::GetSecurityLayerStateDescription)},
      {CID("SecurityLayerPassword"), 0, CID("wizard_SecurityLayerPassword"), NullCID,
       ui::kPassword, nullptr, nullptr, nullptr,
       static_cast<WizardPredicate>(&Self::IsEncryptionLayerSelected)},
      {CID("SecurityLayerEncryptMethod"), 0, CID("wizard_Encryption_Method"),
       CID("wizard_des_Encryption_Method"), ui::kCheckBox, nullptr,
       static_cast<WizardGetter>(&Self::GetEncryptionState),
       static_cast<WizardSetter>(&Self::SetEncryptionState),
       static_cast<WizardPredicate>(&Self::IsEncryptionLayerSelected)},
      {}};
  static const CWizardPropertyTable table{&CPathURLWizard::Table, entries, 30000};
  return table;
}

// Returns a state from 0 to 2, which the callers use directly as an index into the three captions.
// A stored value that is no integer or lies outside that range is reported and read as 0.
int32_t CExtendedSecurityLevelWizard::GetSecurityLayerStateID() {
  // A folder not yet placed anywhere has no layer yet.
  CPathBasePtr leg;
  if (!GetDeviceLeg(leg)) return 0;
  const DaValue state = GetPathCharacteristicByID(CID("SecurityLayerState"));
  if (state.IsInteger() && state.GetInt() >= 0 && state.GetInt() <= 2)
    return static_cast<int32_t>(state.GetInt());
  QV_GENERAL_ERROR("CExtendedSecurityLevelWizard::GetSecurityLayerStateID");
  return 0;
}

// The reverse of GetSecurityLayerState: finds the state whose caption in the current language
// equals the text, ignoring case. An unknown text is reported and gives 0, which is also a valid
// state, so callers check HasPendingError before they trust the number.
int32_t CExtendedSecurityLevelWizard::GetSecurityLayerStateString(const DaValue& value) {
  std::string text;
  UserText(value, text);
  if (HasPendingError()) return 0;
  const std::array<CID, 3>& keys = SecurityLayerCaptionKeys();
  for (int32_t state = 0; state < 3; ++state)
    if (SameIgnoringCase(text, GetLocText(keys[state]))) return state;
  QV_GENERAL_ERROR("CExtendedSecurityLevelWizard::GetSecurityLayerStateString");
  return 0;
}

DaValue CExtendedSecurityLevelWizard::GetSecurityLayerState() {
  const int32_t state = GetSecurityLayerStateID();
  if (HasPendingError()) return DaValue();
  return qv::wizard_text::Make(GetLocText(SecurityLayerCaptionKeys()[state]));
}

// Writes the values that go with the new state first and the state itself last. State 1 resets
// compression, password and encryption method, state 2 resets only the compression and keeps the
// password, and state 0 changes nothing but the state.
void CExtendedSecurityLevelWizard::SetSecurityLayerState(const DaValue& value) {
  const int32_t state = GetSecurityLayerStateString(value);
  // Without this return a caption that matches nothing would be stored as state 0 and switch the
  // layer off.
  if (HasPendingError()) return;
  if (state == 1) {
    SetDefaultCompression();
    SetPathCharacteristicByID(CID("SecurityLayerPassword"), qv::wizard_text::Make(""));
    SetPathCharacteristicByID(CID("SecurityLayerEncryptMethod"), DaValue(int64_t{0}));
  } else if (state == 2) {
    SetDefaultCompression();
  }
  SetPathCharacteristicByID(CID("SecurityLayerState"), DaValue(int64_t{state}));
}

void CExtendedSecurityLevelWizard::SetDefaultCompression() {
  SetPathCharacteristicByID(CID("SecurityLayerCompressLevel"), DaValue(int64_t{2}));
  SetPathCharacteristicByID(CID("SecurityLayerCompressMethod"), DaValue(int64_t{0}));
}

// The captions are added in the order of SecurityLayerCaptionKeys, so the position in the list is
// the state number. If the list cannot be created, the error is reported and the integer 0 is
// returned in its place.
DaValue CExtendedSecurityLevelWizard::GetAvailableSecurityLayers() {
  CTTPtr<CUnivList> states(CreateObjectByClassKey(CUnivList::ClassKey()));
  if (!states.Peek()) {
    QV_GENERAL_ERROR("CExtendedSecurityLevelWizard::GetAvailableSecurityLayers");
    return DaValue(int64_t{0});
  }
  for (const CID& key : SecurityLayerCaptionKeys()) states->AddTail(qv::wizard_text::Make(GetLocText(key)));
  return DaValue(states);
}

// Describes the choice passed in, not the stored one, so a caption can be explained before it is
// set.
DaValue CExtendedSecurityLevelWizard::GetSecurityLayerStateDescription(const DaValue& value) {
  const int32_t state = GetSecurityLayerStateString(value);
  if (HasPendingError()) return DaValue();
  return qv::wizard_text::Make(GetLocText(SecurityLayerDescriptionKeys()[state]));
}

// The password row and the encryption row both depend on this test, so they apply in state 2
// alone.
bool CExtendedSecurityLevelWizard::IsEncryptionLayerSelected() {
  return GetSecurityLayerStateID() == 2;
}

DaValue CExtendedSecurityLevelWizard::GetEncryptionState() {
  const DaValue method = GetPathCharacteristicByID(CID("SecurityLayerEncryptMethod"));
  if (!method.IsInteger()) {
    QV_GENERAL_ERROR("CExtendedSecurityLevelWizard::GetEncryptionState");
    return DaValue();
  }
  // The stored method and the check box run opposite ways: method 0 gives 1, the box on, and
  // another method gives 0. SetEncryptionState turns it round again, so a change here needs the
  // same change there.
  return DaValue(int64_t{method.GetInt() == 0});
}

void CExtendedSecurityLevelWizard::SetEncryptionState(const DaValue& value) {
  if (!value.IsInteger()) {
    QV_GENERAL_ERROR("CExtendedSecurityLevelWizard::SetEncryptionState");
    return;
  }
  // The box on is the first method.
  SetPathCharacteristicByID(CID("SecurityLayerEncryptMethod"),
                            DaValue(int64_t{value.GetInt() == 0 ? 1 : 0}));
}

// Password and login

const CWizardPropertyTable& CPathPasswordWizard::Table() {
  static const CWizardPropertyEntry entries[] = {
      {CID("Password"), 0, CID("wizard_Password"), NullCID, ui::kPassword, nullptr, nullptr,
       nullptr, static_cast<WizardPredicate>(&CPathPasswordWizard::IsPasswordVisible)},
      {}};
  // The parent is the security layer's table, so a wizard that builds on the password row also
  // gets the security layer and the location.
  static const CWizardPropertyTable table{&CExtendedSecurityLevelWizard::Table, entries, 300};
  return table;
}

const CWizardPropertyTable& CPathLoginAndPasswordWizard::Table() {
  static const CWizardPropertyEntry entries[] = {
      {CID("LoginName"), 0, CID("wizard_Login"), NullCID, ui::kText, nullptr, nullptr, nullptr,
       static_cast<WizardPredicate>(&CPathLoginAndPasswordWizard::IsLoginVisible)},
      {}};
  static const CWizardPropertyTable table{&CPathPasswordWizard::Table, entries, 200};
  return table;
}

// Drives and network shares

const CWizardPropertyTable& CWindowsBasedPathWizard::Table() {
  using Self = CWindowsBasedPathWizard;
  static const CWizardPropertyEntry entries[] = {
      {CID("m_nPathDefinedState"), 0, CID("wizard_Removable_Drive_State"),
       CID("wizard_des_Removable_Drive_State"), ui::kCheckBox, nullptr,
       static_cast<WizardGetter>(&Self::GetSpecificDriveState),
       static_cast<WizardSetter>(&Self::SetSpecificDriveState),
       static_cast<WizardPredicate>(&Self::IsDriveLetterPath)},
      {}};
  static const CWizardPropertyTable table{&CPathLoginAndPasswordWizard::Table, entries};
  return table;
}

// Compares the exact class key of the device leg, so a leg of a derived class with its own key
// does not match. Without a device leg the answer is false for every key.
bool CWindowsBasedPathWizard::DeviceLegIs(const CID& classKey) const {
  CPathBasePtr leg;
  return GetDeviceLeg(leg) && leg->GetClassKey() == classKey;
}

bool CWindowsBasedPathWizard::IsServerPath() const {
  return DeviceLegIs(CID("C_CServerNameLegNoCase"));
}

bool CWindowsBasedPathWizard::IsDriveLetterPath() {
  return DeviceLegIs(CID("C_CFixedDriveLetter")) || DeviceLegIs(CID("C_CRemovableDriveLetterLeg"));
}

// The box is on unless the stored state is kDefinedByText. A missing or non-integer state
// therefore also shows as on.
DaValue CWindowsBasedPathWizard::GetSpecificDriveState() {
  const DaValue state = GetPathCharacteristicByID(CID("m_nPathDefinedState"));
  const bool definedByText =
      state.IsInteger() && state.GetInt() == CCharacteristicsDriveLegNoCase::kDefinedByText;
  return DaValue(int64_t{!definedByText});
}

void CWindowsBasedPathWizard::SetSpecificDriveState(const DaValue& value) {
  CPathBasePtr leg;
  // Three conditions share one error: the value is an integer, there is a device leg, and that leg
  // can carry drive characteristics. The leg is declared outside the expression so that it still
  // holds the object while the plain drive pointer is used.
  auto* drive = value.IsInteger() && GetDeviceLeg(leg)
                    ? dynamic_cast<CCharacteristicsDriveLegNoCase*>(leg.Peek())
                    : nullptr;
  if (!drive) {
    QV_GENERAL_ERROR("CWindowsBasedPathWizard::SetSpecificDriveState");
    return;
  }
  // Only the value 1 ties the location to the characteristics of the drive; another integer
  // unbinds it.
  if (value.GetInt() == 1)
    drive->SetCharacteristics();
  else
    drive->Unbind();
}

// The security mode

const CWizardPropertyTable& CPathSecureWizard::Table() {
  static const CWizardPropertyEntry entries[] = {
      {CID("SecurityMode"), 0, CID("wizard_Security_Mode"), CID("wizard_des_Security_Mode"),
       ui::kCheckBox, nullptr, nullptr,
       static_cast<WizardSetter>(&CPathSecureWizard::SetSecurityMode)},
      {}};
  static const CWizardPropertyTable table{&CPathLoginAndPasswordWizard::Table, entries};
  return table;
}

// The mode is stored before OnSetSecurityMode runs, so the hook already finds the new mode in the
// path. Only 1 counts as secure for the hook, though the value is stored as it came.
void CPathSecureWizard::SetSecurityMode(const DaValue& value) {
  if (!value.IsInteger()) {
    QV_GENERAL_ERROR("CPathSecureWizard::SetSecurityMode");
    return;
  }
  SetPathCharacteristicByID(CID("SecurityMode"), value);
  OnSetSecurityMode(value.GetInt() == 1);
}

// FTP and SFTP

const CWizardPropertyTable& CPathFTPWizard::Table() {
  // The port rows here and in the SFTP table share one pattern. Taken as a whole, 65535 fits its
  // last branch, while 65536, 0 and a number with a leading zero fit none.
  static const CWizardPropertyEntry entries[] = {
      {CID("PortNumber"), 0, CID("wizard_FTP_Port"), CID("wizard_des_FTP_Port"), ui::kText, kPortPattern},
      {CID("PassiveMode"), 0, CID("wizard_FTP_Passive_Mode"), CID("wizard_des_FTP_Passive_Mode"),
       ui::kCheckBox},
      {CID("UTF8Mode"), 0, CID("wizard_FTP_Utf8_Mode"), CID("wizard_des_FTP_Utf8_Mode"),
       ui::kCheckBox},
      {}};
  static const CWizardPropertyTable table{&CPathLoginAndPasswordWizard::Table, entries};
  return table;
}

const CWizardPropertyTable& CPathSFTPWizard::Table() {
  static const CWizardPropertyEntry entries[] = {
      {CID("PortNumber"), 0, CID("wizard_FTP_Port"), CID("wizard_des_SFTP_Port"), ui::kText, kPortPattern},
      {CID("PrivateKeyPath"), 0, CID("wizard_Privatekeypath"),
       CID("wizard_des_SFTP_Privatekeypath"), ui::kTextWithHelper, nullptr, nullptr, nullptr,
       nullptr, nullptr, nullptr, static_cast<WizardGetter>(&CPathSFTPWizard::BrowsePrivateKeyPath)},
      {}};
  static const CWizardPropertyTable table{&CPathLoginAndPasswordWizard::Table, entries};
  return table;
}

// The slash is put in front here because ServerAndFolder returns the folder without one: "a/b" is
// shown as "/a/b", and an empty folder as "/", the root of the server.
std::string CPathFTPWizard::UsedFolderText() const {
  std::string server, folder;
  if (!ServerAndFolder(server, folder) || server.empty()) return {};
  return GetLocText2(CID("wizard_FTP_folder_used"), "/" + folder, server);
}

std::string CPathSFTPWizard::UsedFolderText() const {
  std::string server, folder;
  if (!ServerAndFolder(server, folder) || server.empty()) return {};
  // Unlike the FTP text, this one shows the folder without a leading slash, and an empty folder
  // gets the text about the home folder instead of a root.
  return folder.empty() ? GetLocText1(CID("wizard_SFTP_home_used"), server)
                        : GetLocText2(CID("wizard_SFTP_folder_used"), folder, server);
}

DaValue CPathSFTPWizard::BrowsePrivateKeyPath() {
  qv::WindowHandle owner;
  // A window without a frame yields no owner, and this dialog is not opened then, whereas
  // BrowseURL goes on without one.
  if (!ProfileWindow(owner) || !owner) return DaValue();
  std::string current;
  if (!GetStringObjectText(GetPathCharacteristicByID(CID("PrivateKeyPath")), current))
    return DaValue();
  // The dialog gets the current path as its starting point and writes the choice into the same
  // string. The copy in current makes it possible to tell a new choice from an unchanged one,
  // which returns an empty value.
  std::string chosen = current;
  // Key files are named exactly on Linux: another case is another file.
  if (!BrowseForLocalFolder(owner, qv::kBrowseIncludeFiles, chosen) || chosen == current) return DaValue();
  return qv::wizard_text::Make(chosen);
}
