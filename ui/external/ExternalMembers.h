// The members of the external object that page script calls by name, and
// the calling frame they run in: a fresh error context per call, reported
// when the call ends, so the page sees only the HRESULT.
#pragma once

#include <string_view>

#include "ui/external/ExternalCall.h"

namespace qv {

// The target of a page's call: the proxy it called, or, for the first handle
// of its table, `window`, the window's own object (null: none).
ExternalTarget TargetOfCall(const CPageSession::MemberCall& call, CFunc* window);
// Runs the named member; an unknown name fails with DISP_E_UNKNOWNNAME.
CPageSession::MemberOutcome CallExternalMember(const ExternalTarget& target,
                                               const CPageSession::MemberCall& call);

// Invokes the method with the four pairs as its input, the method key last;
// the output is dropped.
void InvokeWithParams4(CFunc* object, const CID& method, const DaValue& k1, const DaValue& v1,
                       const DaValue& k2, const DaValue& v2, const DaValue& k3, const DaValue& v3,
                       const DaValue& k4, const DaValue& v4);

namespace external {

// The shared steps of the members.
// An object identifier of exactly 32 characters; false, with "Wrong ID
// string length" reported, for any other text.
bool ReadObjectId(const std::string& text, CID& id);
// The live object of an identifier; null when no object has it.
CSPtr ObjectOfId(const CID& id);
// A method's or member's key from a name or its 32 digits; false while an
// error is pending.
bool ReadKey(const DaValue& text, CID& key);
// The result as a new non-owning (or owning) external object: null gives
// null; a value that is no object fails as a creation with no object would.
HRESULT ResultAsExternal(ExternalCall& call, const DaValue& value, bool own);
HRESULT FailedUnlessClean();
// The member needs a bound object: E_FAIL with a General Error naming it.
bool RequireBound(ExternalCall& call, const char* place);

HRESULT CommandReset(ExternalCall& call);
HRESULT CommandStop(ExternalCall& call);
HRESULT CommandAnalyze(ExternalCall& call);
HRESULT CommandSynchronize(ExternalCall& call);
HRESULT CommandPause(ExternalCall& call);
HRESULT StatusStop(ExternalCall& call);
HRESULT StatusPause(ExternalCall& call);
HRESULT StatusAnalyze(ExternalCall& call);
HRESULT StatusSynchronize(ExternalCall& call);
HRESULT objID(ExternalCall& call);
HRESULT ToString(ExternalCall& call);
HRESULT ObjByID(ExternalCall& call);
HRESULT Addr64(ExternalCall& call);
HRESULT Get(ExternalCall& call);
HRESULT GetM(ExternalCall& call);
HRESULT SetM(ExternalCall& call);
HRESULT GetObjM(ExternalCall& call);
HRESULT Method(ExternalCall& call);
HRESULT Method0(ExternalCall& call);
HRESULT Method0Own(ExternalCall& call);
HRESULT Method1(ExternalCall& call);
HRESULT Method1Own(ExternalCall& call);
HRESULT Method1ID(ExternalCall& call);
HRESULT Method1IDOwn(ExternalCall& call);
HRESULT Method1Str(ExternalCall& call);
HRESULT Method1StrOwn(ExternalCall& call);
HRESULT Method2(ExternalCall& call);
HRESULT SafeChangeTreePathAndUpdateProfile(ExternalCall& call);
HRESULT length(ExternalCall& call);
HRESULT GetFirst(ExternalCall& call);
HRESULT GetLast(ExternalCall& call);
HRESULT GetNext(ExternalCall& call);
HRESULT GetPrev(ExternalCall& call);
HRESULT GetAllUserMsgs(ExternalCall& call);
HRESULT CreateUserMessageCollection(ExternalCall& call);
HRESULT MsgButtonPressed(ExternalCall& call);
HRESULT IsSyncItemMsg(ExternalCall& call);
HRESULT ShowContextMenu(ExternalCall& call);
HRESULT LS(ExternalCall& call);
HRESULT LS1(ExternalCall& call);
HRESULT AbbrToHex(ExternalCall& call);
HRESULT GetAppName(ExternalCall& call);
HRESULT GetAppDomain(ExternalCall& call);
HRESULT GetContactURL(ExternalCall& call);
HRESULT GetAppVersionUserStr(ExternalCall& call);
HRESULT ErrorTrap(ExternalCall& call);
HRESULT StrToDebugFile(ExternalCall& call);
HRESULT Trace(ExternalCall& call);
HRESULT OpenURLInNewBrowser(ExternalCall& call);
HRESULT ShowItem(ExternalCall& call);
HRESULT ServerGate(ExternalCall& call);

}  // namespace external
}  // namespace qv
