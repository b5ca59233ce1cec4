/*
 * Keeps one window handle per profile ID and remembers which profile is current. MAddProfile makes
 * the entry and sets the current ID; ShowProfile then brings the stored window to the front, or
 * creates one and stores its handle under that ID. Forgetting a window writes the null key over
 * its handle. The window lookups go by the current ID, so a profile has to be added before its
 * window can be shown.
 */
#include "engine/profile/AllProfileWnds.h"

#include <vector>

#include "engine/solution/WindowOpener.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(CAllProfileWnds)
QV_REGISTER_METHOD(CAllProfileWnds, AddProfile)
QV_REGISTER_METHOD(CAllProfileWnds, RemoveProfile)

namespace {

TrayInitialisation g_trayInitialisation = nullptr;

constexpr CID M_SetSolutionDoProfileSync("M_SetSolutionDoProfileSync");

}  // namespace

TrayInitialisation CAllProfileWnds::SetTrayInitialisation(TrayInitialisation initialisation) {
  const TrayInitialisation previous = g_trayInitialisation;
  g_trayInitialisation = initialisation;
  return previous;
}

void CAllProfileWnds::MAddProfile(DaValueList& in, DaValueList&) {
  DaValue profile;
  if (!RequiredDef(in, profile)) return;
  const CID id(CThreadGlobals::Instance().FuncToID(profile.GetPtr()));
  if (HasPendingError() || id.IsNull()) return;
  // A profile added again keeps its entry and its window handle; it just becomes current.
  const bool added = !Lookup(DaValue(id));
  if (added) LSet(DaValue(id), DaValue(NullCID));
  m_CurrentProfileID = id;
  // The tray icon comes once, with the first profile.
  if (added && GetCount() == 1 && g_trayInitialisation) g_trayInitialisation();
}

void CAllProfileWnds::MRemoveProfile(DaValueList& in, DaValueList&) {
  DaValue profile;
  if (!RequiredDef(in, profile)) return;
  // The parameter is the ID itself here, while MAddProfile gets the runner and looks its ID up.
  LSet(DaValue(profile.GetKey()), DaValue(NullCID));
  m_CurrentProfileID = NullCID;
}

CFunc* CAllProfileWnds::CurrentProfile() const {
  if (m_CurrentProfileID.IsNull()) return nullptr;
  // Resolved anew at each call, so a runner that has gone gives null rather than a stale pointer.
  CFunc* profile = CThreadGlobals::Instance().IDToFunc(m_CurrentProfileID.Bytes()).Get();
  return IsAliveObject(profile) ? profile : nullptr;
}

bool CAllProfileWnds::isProfileExist(CSPtr& handle) {
  if (m_CurrentProfileID.IsNull()) {
    QV_GENERAL_ERROR("CAllProfileWnds::isProfileExist");
    return false;
  }
  const DaValue* window = Lookup(DaValue(m_CurrentProfileID));
  if (!window || !window->IsObject()) return false;
  handle = window->GetSPtr();
  return true;
}

bool CAllProfileWnds::ShowProfile() {
  static constexpr char kPlace[] = "CAllProfileWnds::ShowProfile";
  CSPtr handle;
  if (isProfileExist(handle)) {
    InvokeNoParams(handle.Get(), M_BringCWndToTop);
    return true;
  }
  // False from isProfileExist means no window or no current profile; the pending error marks the
  // second case.
  if (HasPendingError()) return false;
  CFunc* profile = CurrentProfile();
  handle = CreateObjectByClassKey(C_CProfileHandle);
  if (HasPendingError()) return false;
  if (!handle) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  DaValueList in, out;
  in.AddPair(PR_Def, DaValue::Weak(profile));
  in.Add(M_SetSolutionDoProfileSync);
  Invoke(handle.Get(), in, out);
  InvokeNoParams(handle.Get(), M_CreateCWnd);
  InvokeNoParams(handle.Get(), M_BringCWndToTop);
  if (HasPendingError()) return false;
  // Stored after the calls succeeded: a failure leaves the entry without a window, and the next
  // call tries again.
  LSet(DaValue(m_CurrentProfileID), DaValue(handle));
  return true;
}

bool CAllProfileWnds::RemoveCurrentProfile() {
  CSPtr handle;
  if (isProfileExist(handle)) LSet(DaValue(m_CurrentProfileID), DaValue(NullCID));
  return true;
}

void CAllProfileWnds::ForgetAllWindows() {
  // Collected first, so that LSet does not change the map during the walk.
  std::vector<DaValue> profiles;
  for (auto position = GetStartPosition(); position;) {
    DaValue profile, window;
    GetNextAssoc(position, profile, window);
    if (window.IsObject()) profiles.push_back(profile);
  }
  for (const DaValue& profile : profiles) LSet(profile, DaValue(NullCID));
}

CSPtr GetCurrentProfileWnd() {
  CSPtr handle;
  if (auto* windows = FindGlobalObject<CAllProfileWnds>()) windows->isProfileExist(handle);
  return handle;
}
