// The external object's commands and states, its identity, and the generic
// access to any member and method of its object.
#include "engine/job/JobKeys.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/solution/SlnBase.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringMaster.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "ui/external/ExternalMembers.h"

namespace qv::external {
namespace {

// The job controller's status attributes the page asks for.
constexpr int32_t kStatusAnalysing = 9;
constexpr int32_t kStatusSynchronising = 10;
constexpr int32_t kStatusStopping = 11;
// Script truth in COM is -1, all bits set, not 1.
constexpr int32_t kScriptTrue = -1;

HRESULT Command(ExternalCall& call, const CID& command) {
  // The job's answer is not looked at: an error it adds is shown, the call
  // succeeds. The command runs once the loop turns: what it starts (the end
  // of the last run's items, the first walk of a run) is a pass of its own,
  // and the page need not wait in it.
  const CWPtr target(call.Object());
  // The lambda holds the object weakly and the command by copy, since the call's own data may be
  // gone when the loop gets here. The page already has its S_OK by then, so a command whose object
  // has died is dropped silently.
  CMessageLoop::Instance().Queue().PostCall([target, command] {
    CFunc* object = target.Get();
    if (!IsAliveObject(object)) return;
    // The strong reference keeps the object for the length of the invoke, even if the command
    // itself drops the last other one.
    const CSPtr held(object);
    InvokeDef(object, M_SetUserCommand, DaValue(command));
  });
  return S_OK;
}

// Unlike Command, a missing object is an error here, as there is no state to report. An object
// that is no CSlnBase is not: it answers 0, the same as a job whose attribute is not set.
HRESULT Status(ExternalCall& call, int32_t kind, const char* place) {
  if (!call.Object()) {
    QV_GENERAL_ERROR(place);
    return E_FAIL;
  }
  auto* node = dynamic_cast<CSlnBase*>(call.Object());
  call.SetResult(node && node->GetStatusAttribute(kind) != 0 ? kScriptTrue : 0);
  return S_OK;
}

// Invokes the method with the pairs, the method key read from the first
// argument last, and hands back "PR_Def" of the output.
HRESULT InvokeForResult(ExternalCall& call, DaValueList in, bool own, bool keepResult = true) {
  // The key goes in behind the pairs the caller prepared: for Method1 with "K" and 5 the input is
  // PR_Def, 5, then the key of "K". An unreadable key fails before anything is invoked.
  CID method;
  if (!ReadKey(call.Argument(0), method)) return E_FAIL;
  in.Add(DaValue(method));
  DaValueList out;
  Invoke(call.Object(), in, out);
  // An error left by the method outweighs its output, so nothing is handed to the page.
  if (HasPendingError()) return E_FAIL;
  // With keepResult off the result stays the null value it started as; the page cannot tell what
  // the method returned, only whether it failed.
  if (keepResult) call.SetResult(out.LookupByKey(PR_Def), own);
  return S_OK;
}

HRESULT MethodWithValue(ExternalCall& call, bool own) {
  if (!RequireBound(call, "CDomExternal::Method1")) return E_FAIL;
  if (!call.Converted(1)) return E_FAIL;
  return InvokeForResult(call, DaValueList{DaValue(PR_Def), call.Argument(1)}, own);
}

// Argument 1 is turned into a key, so the method receives an identifier where Method1 would give
// it the plain text. Either of the two keys being unreadable stops the call before the invoke.
HRESULT MethodWithKey(ExternalCall& call, bool own) {
  if (!RequireBound(call, "CDomExternal::Method1ID")) return E_FAIL;
  CID key;
  if (!ReadKey(call.Argument(1), key)) return E_FAIL;
  return InvokeForResult(call, DaValueList{DaValue(PR_Def), DaValue(key)}, own);
}

// Argument 1 arrives as a string object whatever its type was: the number 12 becomes "12", and a
// missing argument an empty string.
HRESULT MethodWithText(ExternalCall& call, bool own) {
  if (!RequireBound(call, "CDomExternal::Method1Str")) return E_FAIL;
  return InvokeForResult(call, DaValueList{DaValue(PR_Def), DaValue(NewStringObject(call.Text(1)))},
                         own);
}

// Get and GetM meet here once each has read its key. The result is set non-owning, so an object
// read from a member is not kept alive by the page's proxy.
HRESULT ReadMember(ExternalCall& call, const CID& key) {
  const DaValue value = call.Object()->GetMember(DaValue(key));
  if (HasPendingError()) return E_FAIL;
  call.SetResult(value);
  return S_OK;
}

}  // namespace

HRESULT CommandReset(ExternalCall& call) { return Command(call, COMMAND_STOP); }
HRESULT CommandStop(ExternalCall& call) { return Command(call, COMMAND_STOP); }
HRESULT CommandAnalyze(ExternalCall& call) { return Command(call, COMMAND_ANALYZE); }
HRESULT CommandSynchronize(ExternalCall& call) { return Command(call, COMMAND_SYNCHRONIZE); }
// Pausing is the application's, not one job's.
HRESULT CommandPause(ExternalCall&) { return S_OK; }

HRESULT StatusStop(ExternalCall& call) {
  return Status(call, kStatusStopping, "CDomExternal::get_StatusStop");
}
HRESULT StatusPause(ExternalCall& call) {
  call.SetResult(kScriptTrue);
  return S_OK;
}
HRESULT StatusAnalyze(ExternalCall& call) {
  return Status(call, kStatusAnalysing, "CDomExternal::get_StatusAnalyze");
}
HRESULT StatusSynchronize(ExternalCall& call) {
  return Status(call, kStatusSynchronising, "CDomExternal::get_StatusSynchronize");
}

// The hexadecimal text returned is the form in which ObjByID and the other members taking an
// identifier expect it back. An object without an identifier is an error, so the page never gets a
// null identifier as text.
HRESULT objID(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::get_objID")) return E_FAIL;
  const CID id(CThreadGlobals::Instance().FuncToID(call.Object()));
  if (HasPendingError()) return E_FAIL;
  if (id.IsNull()) {
    QV_GENERAL_ERROR("CDomExternal::get_objID");
    return E_FAIL;
  }
  call.SetResult(DaValue(NewStringObject(IDToHexText(id))));
  return S_OK;
}

// A rendering that is no string object gives the page an empty string, not null; an error raised
// while rendering fails the call instead.
HRESULT ToString(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::ToString")) return E_FAIL;
  const DaValue rendered = RenderThroughStringMaster(DaValue(CSPtr(call.Object())));
  std::string text;
  if (rendered.IsObject()) GetStringObjectText(rendered, text);
  if (HasPendingError()) return E_FAIL;
  call.SetResult(DaValue(NewStringObject(text)));
  return S_OK;
}

// Malformed identifier text fails, but a well-formed one that no live object has succeeds with a
// null result, so script must test the result. The object found is passed weakly and without
// ownership: the page's proxy does not prolong its life.
HRESULT ObjByID(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::ObjByID")) return E_FAIL;
  CID id;
  if (!ReadObjectId(call.Text(0), id)) return E_FAIL;
  const CSPtr object = ObjectOfId(id);
  if (object) call.SetResult(DaValue::Weak(object.Get()));
  return S_OK;
}

// No memory address is exposed: the number is the handle in the page's table. It needs no live
// object, so it also answers for a destroyed one.
HRESULT Addr64(ExternalCall& call) {
  call.SetResult(static_cast<int64_t>(call.target.handle));
  return S_OK;
}

// The key must be given as identifier text here; GetM is the variant that also takes a key's name.
HRESULT Get(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::Get")) return E_FAIL;
  CID key;
  if (!ReadObjectId(call.Text(0), key)) return E_FAIL;
  return ReadMember(call, key);
}

HRESULT GetM(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::GetM")) return E_FAIL;
  CID key;
  if (!ReadKey(call.Argument(0), key)) return E_FAIL;
  return ReadMember(call, key);
}

// Both the key and the value are checked before the member is written, so a bad argument leaves
// the object as it was. The result stays null.
HRESULT SetM(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::SetM")) return E_FAIL;
  CID key;
  if (!ReadKey(call.Argument(0), key)) return E_FAIL;
  if (!call.Converted(1)) return E_FAIL;
  call.Object()->LSet(DaValue(key), call.Argument(1));
  return FailedUnlessClean();
}

// Stricter than GetM: the page gets an object or null. Integers and keys are refused here with an
// error naming this member; of what remains, ResultAsExternal passes objects, lets null through as
// null and refuses COM values.
HRESULT GetObjM(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::GetObjM")) return E_FAIL;
  CID key;
  if (!ReadKey(call.Argument(0), key)) return E_FAIL;
  const DaValue value = call.Object()->GetMember(DaValue(key));
  if (HasPendingError()) return E_FAIL;
  if (value.IsInteger() || value.IsKey()) {
    QV_GENERAL_ERROR("CDomExternal::GetObjM");
    return E_FAIL;
  }
  return ResultAsExternal(call, value, false);
}

// The output is dropped, so the page sees null, yet an error in the method still fails the call.
HRESULT Method(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::Method")) return E_FAIL;
  return InvokeForResult(call, DaValueList(), false, false);
}
HRESULT Method0(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::Method0")) return E_FAIL;
  return InvokeForResult(call, DaValueList(), false);
}
// The Own variants differ from their plain twins only in the ownership flag on the result. It is
// for a returned object that may have no other holder: without it, the object could end before the
// page uses its proxy.
HRESULT Method0Own(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::Method0Own")) return E_FAIL;
  return InvokeForResult(call, DaValueList(), true);
}
HRESULT Method1(ExternalCall& call) { return MethodWithValue(call, false); }
HRESULT Method1Own(ExternalCall& call) { return MethodWithValue(call, true); }
HRESULT Method1ID(ExternalCall& call) { return MethodWithKey(call, false); }
HRESULT Method1IDOwn(ExternalCall& call) { return MethodWithKey(call, true); }
HRESULT Method1Str(ExternalCall& call) { return MethodWithText(call, false); }
HRESULT Method1StrOwn(ExternalCall& call) { return MethodWithText(call, true); }

// The second value travels under PR_Value: for "K", 7 and 8 the input is PR_Def, 7, PR_Value, 8,
// then the key of "K". Both values must have converted, or the method is not invoked.
HRESULT Method2(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::Method2")) return E_FAIL;
  if (!call.Converted(1) || !call.Converted(2)) return E_FAIL;
  return InvokeForResult(
      call, DaValueList{DaValue(PR_Def), call.Argument(1), DaValue(PR_Value), call.Argument(2)},
      false);
}

HRESULT SafeChangeTreePathAndUpdateProfile(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::SafeChangeTreePathAndUpdateProfile")) return E_FAIL;
  CID id;
  if (!ReadObjectId(call.Text(0), id)) return E_FAIL;
  // Set before the lookup, so that a tree no longer alive answers false with S_OK. If the invoke
  // fails later, CallExternalMember discards this 0 along with the failed call.
  call.SetResult(0);
  const CSPtr tree = ObjectOfId(id);
  if (!tree) return S_OK;
  DaValueList in{DaValue(PR_SyncTree), DaValue::Weak(tree.Get()), DaValue(PR_PathStr),
                 DaValue(NewStringObject(call.Text(1))),
                 DaValue(M_SafeChangeTreePathAndUpdateProfile)};
  DaValueList out;
  Invoke(call.Object(), in, out);
  if (HasPendingError()) return E_FAIL;
  const DaValue changed = out.LookupByKey(PR_Def);
  // Only the integer 1 counts as changed; null, an object or a 2 all give the page 0.
  call.SetResult(changed.IsInteger() && changed.GetInt() == 1 ? kScriptTrue : 0);
  return S_OK;
}

}  // namespace qv::external
