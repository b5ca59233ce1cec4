/*
 * Keeps where a job's folder lies and whether its storage is present, and answers keyed method
 * calls about both. A new location is stored first and announced to subscribers afterwards. The
 * device state starts unknown and is set from outside through SetDeviceState; the super tree
 * derives its own readiness from the states of its trees on every call.
 */
#include "engine/TreeDocuments.h"

#include "framework/core/MemberKinds.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "platform/Guid.h"

QV_REGISTER_CLASS(CChangeFolderNotificator)

QV_REGISTER_CLASS(CSyncTreeDoc)
QV_REGISTER_MEMBER(CSyncTreeDoc, m_TreeStorePathPtr, CStrongMember, 0)
QV_REGISTER_MEMBER(CSyncTreeDoc, m_PathFromTreeStorePtr, CStrongMember, 0)
QV_REGISTER_MEMBER(CSyncTreeDoc, m_ChangeFolderNotificator, CObjectMember<CChangeFolderNotificator>,
                   MEMBER_CREATE_EMPTY | MEMBER_NOT_STORED)
QV_REGISTER_METHOD(CSyncTreeDoc, ChangedPathFromWizard)
QV_REGISTER_METHOD(CSyncTreeDoc, ChangePathAndUpdateProfile)
QV_REGISTER_METHOD(CSyncTreeDoc, GetDeviceState)
QV_REGISTER_METHOD(CSyncTreeDoc, IsTreeReady)

namespace {

// The constant exists for its initializer, which runs at static initialization and binds all six
// keys to one handler that leaves the output untouched.
const bool g_notAvailableYet = [] {
  for (const char* key : {"M_GetWizard", "M_GetDeviceType", "M_IsDeviceDeprecated",
                          "M_ChangeDeviceType", "M_ToFilename", "M_ToViewFilename"})
    CSyncTreeDoc::StaticMethodMap().Register(
        CID(key), static_cast<MethodHandler>(&CSyncTreeDoc::MNotAvailableYet));
  return true;
}();

}  // namespace

QV_REGISTER_CLASS(CSyncSuperTreeDoc)
QV_REGISTER_MEMBER(CSyncSuperTreeDoc, m_Settings, CObjectMember<CTreeSettings>, MEMBER_CREATE_EMPTY)
QV_REGISTER_MEMBER(CSyncSuperTreeDoc, m_cidTreeID, CKeyMember, MEMBER_KEEP_CONSTRUCTED)
QV_REGISTER_METHOD(CSyncSuperTreeDoc, IsTreeReady)

void CSyncTreeDoc::PostConstruct() {
  CFuncWEvents::PostConstruct();
  m_nDeviceState = kDeviceUnknown;
}

bool CSyncTreeDoc::CreateTreeRootPath(CTTPtr<CCombinedPath>& path) {
  // Cleared first and assigned only after every join succeeds, so a caller gets a complete path or
  // none. Storage legs A, B and folder leg C give A, B, C.
  path = CTTPtr<CCombinedPath>();
  if (!m_TreeStorePathPtr.Peek()) return false;
  CTTPtr<CCombinedPath> root(CreateObjectByClassKey(CCombinedPath::ClassKey()));
  if (!root.Peek() || !root.Peek()->AddRelativePathImpl(m_TreeStorePathPtr.Peek(), false) ||
      (m_PathFromTreeStorePtr.Peek() &&
       !root.Peek()->AddRelativePathImpl(m_PathFromTreeStorePtr.Peek(), false))) {
    QV_GENERAL_ERROR("CSyncTreeDoc::CreateTreeRootPath");
    return false;
  }
  path = root;
  return true;
}

bool CSyncTreeDoc::TakeNewLocation(const DaValueList& in, const char* place) {
  DaValue location;
  if (!RequiredDef(in, location)) return false;
  CPathBase* taken = PathOf(location);
  if (!taken) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  m_TreeStorePathPtr = CPathBasePtr(taken);
  // The new location is already whole: an old inner path left here would be appended to it by
  // CreateTreeRootPath. Both members are set before the event, so subscribers that read them see
  // the new location.
  m_PathFromTreeStorePtr = CPathBasePtr();
  FireEventByKey(M_OnSyncTreeChanged);
  return true;
}

void CSyncTreeDoc::MChangedPathFromWizard(DaValueList& in, DaValueList&) {
  TakeNewLocation(in, "CSyncTreeDoc::MChangedPathFromWizard");
}

void CSyncTreeDoc::MChangePathAndUpdateProfile(DaValueList& in, DaValueList&) {
  TakeNewLocation(in, "CSyncTreeDoc::MChangePathAndUpdateProfile");
}

void CSyncTreeDoc::MGetDeviceState(DaValueList&, DaValueList& out) {
  // Unknown leaves the output unset, whereas MIsTreeReady reports it as 0.
  if (m_nDeviceState != kDeviceUnknown) out.SetDef(m_nDeviceState == kDevicePresent ? 1 : 0);
}

void CSyncTreeDoc::MIsTreeReady(DaValueList&, DaValueList& out) {
  out.SetDef(m_nDeviceState == kDevicePresent ? 1 : 0);
}

void CSyncTreeDoc::MNotAvailableYet(DaValueList&, DaValueList&) {}

CSyncSuperTreeDoc::CSyncSuperTreeDoc() : m_cidTreeID(qv::NewGuid()) {}

bool CSyncSuperTreeDoc::IsTreeReady() {
  for (Position position = GetHeadPosition(); position;) {
    CFunc* entry = GetNext(position).GetPtr();
    // A null, destroyed or differently typed entry makes the whole folder not ready, as does one
    // tree in the unknown state: present plus unknown gives false.
    const auto* tree =
        entry && !entry->IsDestroyed() ? dynamic_cast<const CSyncTreeDoc*>(entry) : nullptr;
    if (!tree || tree->GetDeviceState() != CSyncTreeDoc::kDevicePresent) return false;
  }
  return true;
}

void CSyncSuperTreeDoc::MIsTreeReady(DaValueList&, DaValueList& out) {
  out.SetDef(IsTreeReady() ? 1 : 0);
}
