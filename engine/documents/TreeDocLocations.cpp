// How a tree document's location changes: from a text, from a wizard, to
// another kind of storage, and into or out of a ZIP archive.
#include <algorithm>

#include "engine/documents/AdminSettingsMessage.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/TreeDocuments.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringConversions.h"
#include "framework/values/StringObjects.h"
#include "settings/model/SettingsStateMaster.h"
#include "storage/locations/ArchiveLegs.h"
#include "storage/locations/DevicePart.h"
#include "storage/locations/PathDefinitions.h"
#include "storage/locations/PathWizard.h"
#include "storage/locations/TextLegs.h"

namespace {

// The HRESULT form of a Win32 error: facility 7 with code 0xA1, which is 161, the bad path name.
constexpr uint32_t kBadPathName = 0x800700A1;
constexpr std::string_view kZipExtension = ".zip";

bool IsArchive(CPathBase* path) {
  return path && GetPathDeviceKind(path) == qv::leg::kLocalArchive;
}

// Letter case is ignored, so "Photos.ZIP" counts too. The size check keeps the start of the
// compared range inside the name; only the name's letters are lowered, as the constant is in lower
// case already.
bool EndsWithZip(std::string_view name) {
  if (name.size() < kZipExtension.size()) return false;
  return std::equal(
      kZipExtension.begin(), kZipExtension.end(), name.end() - kZipExtension.size(),
      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b); });
}

// A string object gives its text directly; another value is first converted by ObjToString. If
// that yields no text either, the result is empty.
std::string TextOfValue(const DaValue& value) {
  std::string text;
  if (!GetStringObjectText(value, text)) GetStringObjectText(DaValue(ObjToString(value)), text);
  return text;
}

}  // namespace

bool CSyncTreeDoc::ChangePath(std::string_view text) {
  // The parser starts from the tree's present storage location. Both results go into locals, and
  // the members are assigned together after success, so a refused text does not replace either of
  // them.
  CPathBasePtr device = m_TreeStorePathPtr, rest;
  std::string refusal;
  if (CFuncPathDefinitions::CreatePathFromString(text, device, rest, &refusal)) {
    m_TreeStorePathPtr = device;
    m_PathFromTreeStorePtr = rest;
    return true;
  }
  // The text is named without a password it may hold, with the part that is wrong.
  std::string shown = qv::device::WithoutPassword(text);
  if (!refusal.empty()) shown += ": " + refusal;
  AddErrorWithText({EATTR_SEVERITY, 7000, EATTR_CODE, E_HRESULT, EATTR_HRESULT,
                    static_cast<int64_t>(kBadPathName)},
                   EATTR_MSG_DESC, shown);
  return false;
}

void CSyncTreeDoc::MChangePathAndUpdateProfile(DaValueList& in, DaValueList&) {
  if (qv::ShowAdminSettingsMessage()) return;
  DaValue location;
  if (!RequiredDef(in, location)) return;
  const std::string text = TextOfValue(location);
  // An error pending after the conversion keeps the text from being parsed, and listeners hear of
  // the change after both locations are in place.
  if (!HasPendingError() && ChangePath(text)) FireEventByKey(M_OnSyncTreeChanged);
}

void CSyncTreeDoc::AnswerWizard(CPathBase* storePath, CPathBase* below, DaValueList& out) {
  CSPtr wizard;
  // The wizard gets the tree as a weak value, so holding the wizard does not keep the tree alive.
  if (CFuncPathDefinitions::CreateWizard(storePath, below, DaValue::Weak(this), wizard) && wizard)
    out.SetDef(DaValue(wizard));
  else
    out.SetDef(DaValue());
}

void CSyncTreeDoc::MGetWizard(DaValueList&, DaValueList& out) {
  // Edits in the wizard reach these copies, not the tree; MChangedPathFromWizard later compares
  // them with the tree's locations and takes over what differs.
  const CPathBasePtr storePath = CopyOfPath(m_TreeStorePathPtr.Peek());
  const CPathBasePtr below = CopyOfPath(m_PathFromTreeStorePtr.Peek());
  AnswerWizard(storePath.Peek(), below.Peek(), out);
}

void CSyncTreeDoc::MGetWizardOfDeviceType(DaValueList& in, DaValueList& out) {
  DaValue value;
  if (!RequiredDef(in, value)) return;
  if (!value.IsInteger()) {
    QV_GENERAL_ERROR("CSyncTreeDoc::MGetWizardOfDeviceType");
    return;
  }
  CPathBasePtr storePath, below;
  // A type without any location is answered with an empty value, not with an error.
  if (!LocationOfDeviceType(static_cast<int32_t>(value.GetInt()), storePath, below)) {
    out.SetDef(DaValue());
    return;
  }
  AnswerWizard(storePath.Peek(), below.Peek(), out);
}

void CSyncTreeDoc::MChangedPathFromWizard(DaValueList& in, DaValueList&) {
  if (qv::ShowAdminSettingsMessage()) return;
  DaValue value;
  if (!RequiredDef(in, value)) return;
  CFunc* object = value.GetPtr();
  const auto* wizard =
      LiveCast<qv::IPathWizard>(object);
  if (!wizard) {
    QV_GENERAL_ERROR("CSyncTreeDoc::MChangedPathFromWizard");
    return;
  }
  CPathBase* edited = PathOf(DaValue(wizard->EditedPath()));
  // Without an edited storage location nothing is taken over, not even a changed path below it.
  if (!edited) return;
  bool changed = false;
  if (!m_TreeStorePathPtr.Peek() || !IsSamePath(edited, m_TreeStorePathPtr.Peek(), true)) {
    // The tree takes a copy, so it does not share the location object with the wizard. The
    // profile's template is renewed in this branch alone, not when just the path below changed.
    m_TreeStorePathPtr = CopyOfPath(edited);
    if (CSyncProfileDoc* profile = FindProfileDoc())
      profile->RememberPathCharacteristics(m_TreeStorePathPtr.Peek());
    changed = true;
  }
  CPathBase* second = PathOf(DaValue(wizard->SecondPath()));
  CPathBase* below = m_PathFromTreeStorePtr.Peek();
  // The first test catches a path that was added or removed. IsSamePath is reached with two paths
  // present; if both are missing, nothing has changed.
  if ((second == nullptr) != (below == nullptr) || (second && !IsSamePath(second, below, true))) {
    m_PathFromTreeStorePtr = CopyOfPath(second);
    changed = true;
  }
  // One event covers both locations, and closing the wizard without a difference fires none.
  if (changed) FireEventByKey(M_OnSyncTreeChanged);
}

int32_t DeviceTypeOfKind(int32_t kind) {
  switch (kind) {
    case qv::leg::kDriveLetter:
    case qv::leg::kServerName:
    case qv::leg::kSystemVariable:
    case qv::leg::kShellVariable:
      // Local folders, mounted shares and folders named by a variable.
      return qv::leg::kWindowsDrive;
    default:
      // A kind not named above keeps its number below 20; from 20 on it becomes 0.
      return kind >= 20 ? 0 : kind;
  }
}

int32_t DeviceTypeOfPath(CPathBase* storePath) {
  return storePath ? DeviceTypeOfKind(GetPathDeviceKind(storePath)) : 0;
}

int32_t CSyncTreeDoc::GetDeviceType() const { return DeviceTypeOfPath(m_TreeStorePathPtr.Peek()); }

bool CSyncTreeDoc::IsDeviceDeprecated() const {
  if (!m_TreeStorePathPtr.Peek()) return false;
  // The storage kind itself is tested, since GetDeviceType merges several kinds into one number.
  switch (GetPathDeviceKind(m_TreeStorePathPtr.Peek())) {
    case qv::leg::kActiveSync:
    case qv::leg::kIKeepInCloud:
    case qv::leg::kAmazonCloudDrive:
    case qv::leg::kGoogleCloudStorage:
      return true;
    default:
      return false;
  }
}

void CSyncTreeDoc::MGetDeviceType(DaValueList&, DaValueList& out) { out.SetDef(GetDeviceType()); }

void CSyncTreeDoc::MIsDeviceDeprecated(DaValueList&, DaValueList& out) {
  out.SetDef(IsDeviceDeprecated() ? 1 : 0);
}

bool CSyncTreeDoc::LocationOfDeviceType(int32_t wanted, CPathBasePtr& storePath,
                                        CPathBasePtr& below) const {
  below = CopyOfPath(m_PathFromTreeStorePtr.Peek());
  // The tree's own location needs no archive adjustment, as the type stays the same.
  if (m_TreeStorePathPtr.Peek() && GetDeviceType() == wanted) {
    storePath = CopyOfPath(m_TreeStorePathPtr.Peek());
    return true;
  }
  if (CSyncProfileDoc* profile = FindProfileDoc())
    storePath = CopyOfPath(profile->GetPathCharacteristicsForKind(wanted).Peek());
  // The profile may hand back a location that shows as another type; it is dropped here so that
  // the default is made instead.
  if (storePath.Peek() && DeviceTypeOfPath(storePath.Peek()) != wanted) storePath = CPathBasePtr();
  if (!storePath.Peek() && !CFuncPathDefinitions::CreateDefaultDevicePath(wanted, storePath)) return false;
  // Both locations are copies or newly made, so the adjustment changes neither the tree nor the
  // profile's template.
  AdjustPathForArchiveChange(m_TreeStorePathPtr.Peek(), storePath.Peek(), below);
  return true;
}

void CSyncTreeDoc::MChangeDeviceType(DaValueList& in, DaValueList&) {
  if (qv::AreSettingsAdministrated()) return;
  DaValue value;
  if (!RequiredDef(in, value)) return;
  if (!value.IsInteger()) {
    QV_GENERAL_ERROR("CSyncTreeDoc::MChangeDeviceType");
    return;
  }
  const auto wanted = static_cast<int32_t>(value.GetInt());
  // The type is already right: without this return the tree would get copies of its own locations
  // and fire a change event for nothing.
  if (m_TreeStorePathPtr.Peek() && GetDeviceType() == wanted) return;
  CPathBasePtr storePath, below;
  // The new locations are built in locals because the adjustment still reads the tree's old
  // storage location; the members follow once both are complete.
  if (!LocationOfDeviceType(wanted, storePath, below)) return;
  m_TreeStorePathPtr = storePath;
  m_PathFromTreeStorePtr = below;
  FireEventByKey(M_OnSyncTreeChanged);
}

void CSyncTreeDoc::AdjustPathForArchiveChange(CPathBase* oldStorePath, CPathBase* newStorePath,
                                              CPathBasePtr& below) {
  const bool wasArchive = IsArchive(oldStorePath);
  const bool isArchive = IsArchive(newStorePath);
  if (!wasArchive && !isArchive) return;
  if (!wasArchive && isArchive && oldStorePath) {
    // The archive file lies in the folder the tree had.
    if (auto* archive = dynamic_cast<CLocalArchiveLeg*>(GetDeviceLegOfPath(newStorePath))) {
      CTTPtr<CCombinedPath> folder(CreateObjectByClassKey(CCombinedPath::ClassKey()));
      // The old location is joined with its variables unresolved, and the archive gets the folder
      // only if the joining succeeded.
      if (folder.Peek() && folder.Peek()->AddRelativePathImpl(oldStorePath, false))
        archive->m_RealPath = folder;
    }
  }
  // A change from one archive to another keeps its file name, and without a path below there is no
  // name to adjust.
  if (wasArchive == isArchive || !below.Peek()) return;
  auto* combined = dynamic_cast<CCombinedPath*>(below.Peek());
  CPathBase* lastLeg = combined ? combined->GetLastLeg().Peek() : below.Peek();
  auto* name = dynamic_cast<CStringPathLeg*>(lastLeg);
  // A combined path without legs has no name to extend, but an archive needs a file name, so it
  // gets a default one.
  if (!lastLeg && combined && isArchive) {
    combined->AddPathLeg(NewTextLeg<CFileOrFolderNameLegNoCase>("archive.zip").Peek());
    return;
  }
  if (!name) return;
  // A copy of the text, so the shortened view passed to SetText below does not point into the leg
  // being changed.
  const std::string text = name->Text();
  // Leaving an archive turns "Photos.zip" into "Photos"; becoming one turns "Photos" into
  // "Photos.zip" and leaves "Photos.ZIP" as it is.
  if (wasArchive && EndsWithZip(text))
    name->SetText(std::string_view(text).substr(0, text.size() - kZipExtension.size()));
  else if (isArchive && !EndsWithZip(text))
    name->SetText(text + ".zip");
}
