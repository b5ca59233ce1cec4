/*
 * Dispatches a page's member call by name. TargetOfCall first settles which object the handle
 * means; CallExternalMember then looks the name up in a fixed table, answers for destroyed
 * objects, runs the member and copies its result into the outcome. The helpers at the end are
 * shared by the members and signal failure through the pending error, which the members turn into
 * E_FAIL.
 */
#include "ui/external/ExternalMembers.h"

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"

namespace qv {
namespace {

// Own gives the member a fresh error context for the call; Callers runs it in the context already
// in force, so errors it adds land there.
enum class Frame { Own, Callers };
// Required covers only an object destroyed since it was bound. A window without an object is not
// stale and still reaches the member, which has to check for it with RequireBound.
enum class Binding { Required, Any };

// One row per callable name. A member that uses Object() without a null check depends on its row
// saying Required.
struct MemberEntry {
  std::string_view name;
  ExternalMember run;
  Frame frame;
  // A member that works on the bound object answers empty, without error,
  // once that object is destroyed.
  Binding binding;
};

using namespace external;

// In the order of the type library the pages were written against.
constexpr MemberEntry kMembers[] = {
    {"CommandReset", CommandReset, Frame::Own, Binding::Required},
    {"CommandStop", CommandStop, Frame::Own, Binding::Required},
    {"CommandAnalyze", CommandAnalyze, Frame::Own, Binding::Required},
    {"CommandSynchronize", CommandSynchronize, Frame::Own, Binding::Required},
    {"GetAllUserMsgs", GetAllUserMsgs, Frame::Own, Binding::Any},
    {"length", length, Frame::Own, Binding::Required},
    {"GetFirst", GetFirst, Frame::Own, Binding::Required},
    {"GetLast", GetLast, Frame::Own, Binding::Required},
    {"GetNext", GetNext, Frame::Own, Binding::Required},
    {"GetPrev", GetPrev, Frame::Own, Binding::Required},
    {"Addr64", Addr64, Frame::Own, Binding::Any},
    {"Get", Get, Frame::Own, Binding::Required},
    {"StatusStop", StatusStop, Frame::Own, Binding::Required},
    {"StatusPause", StatusPause, Frame::Own, Binding::Any},
    {"StatusAnalyze", StatusAnalyze, Frame::Own, Binding::Required},
    {"StatusSynchronize", StatusSynchronize, Frame::Own, Binding::Required},
    {"CommandPause", CommandPause, Frame::Own, Binding::Any},
    {"MsgButtonPressed", MsgButtonPressed, Frame::Own, Binding::Required},
    {"objID", objID, Frame::Own, Binding::Required},
    {"ToString", ToString, Frame::Own, Binding::Required},
    {"ObjByID", ObjByID, Frame::Own, Binding::Required},
    {"GetObjM", GetObjM, Frame::Own, Binding::Required},
    {"GetM", GetM, Frame::Own, Binding::Required},
    {"SetM", SetM, Frame::Own, Binding::Required},
    {"LS", LS, Frame::Own, Binding::Any},
    {"LS1", LS1, Frame::Own, Binding::Any},
    {"Method", Method, Frame::Own, Binding::Required},
    {"Method0", Method0, Frame::Own, Binding::Required},
    {"Method0Own", Method0Own, Frame::Own, Binding::Required},
    {"Method1", Method1, Frame::Own, Binding::Required},
    {"Method1Own", Method1Own, Frame::Own, Binding::Required},
    {"Method1ID", Method1ID, Frame::Own, Binding::Required},
    {"Method1IDOwn", Method1IDOwn, Frame::Own, Binding::Required},
    {"Method1Str", Method1Str, Frame::Own, Binding::Required},
    {"Method1StrOwn", Method1StrOwn, Frame::Own, Binding::Required},
    {"IsSyncItemMsg", IsSyncItemMsg, Frame::Own, Binding::Required},
    {"StrToDebugFile", StrToDebugFile, Frame::Own, Binding::Any},
    {"Trace", Trace, Frame::Own, Binding::Any},
    {"SafeChangeTreePathAndUpdateProfile", SafeChangeTreePathAndUpdateProfile, Frame::Own,
     Binding::Required},
    {"GetAppVersionUserStr", GetAppVersionUserStr, Frame::Own, Binding::Any},
    {"CreateUserMessageCollection", CreateUserMessageCollection, Frame::Own, Binding::Required},
    {"ErrorTrap", ErrorTrap, Frame::Own, Binding::Any},
    {"GetAppName", GetAppName, Frame::Own, Binding::Any},
    {"GetAppDomain", GetAppDomain, Frame::Own, Binding::Any},
    {"GetContactURL", GetContactURL, Frame::Own, Binding::Any},
    {"ShowContextMenu", ShowContextMenu, Frame::Own, Binding::Required},
    {"OpenURLInNewBrowser", OpenURLInNewBrowser, Frame::Own, Binding::Any},
    {"AbbrToHex", AbbrToHex, Frame::Own, Binding::Any},
    {"ShowItem", ShowItem, Frame::Callers, Binding::Any},
    {"Method2", Method2, Frame::Own, Binding::Required},
    {"ServerGate", ServerGate, Frame::Callers, Binding::Any},
};

// The comparison is exact, including case: "length" is found, "Length" is not and ends as
// DISP_E_UNKNOWNNAME.
const MemberEntry* FindMember(std::string_view name) {
  for (const MemberEntry& entry : kMembers)
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace

ExternalTarget TargetOfCall(const CPageSession::MemberCall& call, CFunc* window) {
  ExternalTarget target;
  target.handle = call.handle;
  if (PageObjectTable::NamesTheWindow(call.handle)) {
    target.object = CSPtr(window);
    target.bound = window != nullptr;
    // Whichever handle value named the window, members such as Addr64 see the one fixed number.
    target.handle = PageObjectTable::kWindowHandle;
    return target;
  }
  target.object = call.object;
  // A proxy counts as bound even when its object is gone; the stale flag alone tells the two
  // apart. So RequireBound passes for it, and the check in CallExternalMember has to come first.
  target.bound = true;
  target.stale = call.stale;
  return target;
}

CPageSession::MemberOutcome CallExternalMember(const ExternalTarget& target,
                                               const CPageSession::MemberCall& call) {
  CPageSession::MemberOutcome outcome;
  const MemberEntry* entry = FindMember(call.member);
  if (!entry) {
    outcome.code = DISP_E_UNKNOWNNAME;
    return outcome;
  }
  // Returns the untouched outcome before the member runs, so the member never meets the null
  // object of a stale target.
  if (entry->binding == Binding::Required && target.stale) return outcome;
  ExternalCall running(target, call);
  if (entry->frame == Frame::Own) {
    // Opened before the member and closed after its HRESULT is known: the members' HasPendingError
    // checks thus see the errors of this call, not those of an earlier one.
    ScopedReportingContext context;
    outcome.code = entry->run(running);
  } else {
    outcome.code = entry->run(running);
  }
  // A failed member may already have set a result, as CreateUserMessageCollection does before its
  // last error check. Copying only on success keeps such a value from the page.
  if (outcome.code >= 0) {
    outcome.result = running.result;
    outcome.own = running.own;
  }
  return outcome;
}

void InvokeWithParams4(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1,
                       const DaValue& k2, const DaValue& v2, const DaValue& k3, const DaValue& v3,
                       const DaValue& k4, const DaValue& v4) {
  DaValueList in{k1, v1, k2, v2, k3, v3, k4, v4, DaValue(method)};
  InvokeNoResult(object, in);
}

namespace external {

// Success is judged by the pending error, so one left from an earlier step also makes this false;
// members therefore return as soon as a step fails.
bool ReadObjectId(const std::string& text, CID& id) {
  id = HexStrToID(text, false);
  return !HasPendingError();
}

// Returns a strong reference, so the object cannot vanish between the lookup and its use by the
// caller. Callers must test for null.
CSPtr ObjectOfId(const CID& id) {
  if (id.IsNull()) return CSPtr();
  return CThreadGlobals::Instance().IDToFunc(id.Bytes()).Lock();
}

// As with ReadObjectId, the key is to be used only when this returns true.
bool ReadKey(const DaValue& text, CID& key) {
  key = AbbrToID(text);
  return !HasPendingError();
}

HRESULT ResultAsExternal(ExternalCall& call, const DaValue& value, bool own) {
  if (value.IsObject()) {
    call.SetResult(value, own);
    return S_OK;
  }
  // What is left when all three tests fail is null: the result was never set, so the page gets
  // null with S_OK. A number such as 5 goes on to the error.
  if (!value.IsInteger() && !value.IsKey() && !value.IsCom()) return S_OK;
  QV_GENERAL_ERROR("CDomExternal::LocalCreate");
  AddHResultError(static_cast<uint32_t>(E_FAIL));
  return E_FAIL;
}

// Ends members whose last step reports only through the pending error, such as LSet or an invoke
// without output.
HRESULT FailedUnlessClean() { return HasPendingError() ? E_FAIL : S_OK; }

// True says that a target was bound, not that it still lives. Members may use Object() after it
// because their Required row has already turned stale targets away.
bool RequireBound(ExternalCall& call, const char* place) {
  if (call.target.bound) return true;
  QV_GENERAL_ERROR(place);
  return false;
}

}  // namespace external
}  // namespace qv
