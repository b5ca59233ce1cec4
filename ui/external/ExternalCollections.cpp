// Walking a collection (a job's messages) and acting on its items.
#include "engine/profile/ProfileKeys.h"
#include "framework/containers/CollectionObject.h"
#include "framework/containers/FuncListBase.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "settings/model/SettingsKeys.h"
#include "ui/WndHandle.h"
#include "ui/external/ExternalKeys.h"
#include "ui/external/ExternalMembers.h"

namespace qv::external {
namespace {

// Runs a walking method on the collection and hands its item to the page as a non-owning proxy. A
// null output passes as null with S_OK, which is how a walk finds its end; a number or key is an
// error.
HRESULT Item(ExternalCall& call, const CID& method, DaValueList in) {
  in.Add(DaValue(method));
  DaValueList out;
  Invoke(call.Object(), in, out);
  if (HasPendingError()) return E_FAIL;
  return ResultAsExternal(call, out.LookupByKey(PR_Def), false);
}

// The neighbour of the page's item; the item must be one of its proxies.
HRESULT Neighbour(ExternalCall& call, const CID& method, const char* place) {
  if (!call.IsExternal(0)) {
    QV_GENERAL_ERROR(place);
    return E_FAIL;
  }
  // The current item itself is the position, as no cursor is kept between calls. Script must stop
  // at null: passing that null back to GetNext fails the proxy check above.
  return Item(call, method, DaValueList{DaValue(PR_Def), DaValue(call.Argument(0).GetSPtr())});
}

}  // namespace

// An output that is no integer counts as 0, so script can loop on the length without testing its
// type.
HRESULT length(ExternalCall& call) {
  const DaValue count = InvokeGet(call.Object(), M_GetCount);
  if (HasPendingError()) return E_FAIL;
  call.SetResult(count.IsInteger() ? count : DaValue(0));
  return S_OK;
}

HRESULT GetFirst(ExternalCall& call) { return Item(call, M_GetFirstItem, DaValueList()); }
HRESULT GetLast(ExternalCall& call) { return Item(call, M_GetLastItem, DaValueList()); }
HRESULT GetNext(ExternalCall& call) {
  return Neighbour(call, M_GetNextItem, "CDomExternal::GetNext");
}
HRESULT GetPrev(ExternalCall& call) {
  return Neighbour(call, M_GetPrevItem, "CDomExternal::GetPrev");
}

// Collections come from CreateUserMessageCollection.
HRESULT GetAllUserMsgs(ExternalCall&) {
  QV_GENERAL_ERROR("CDomExternal::GetAllUserMsgs");
  return E_FAIL;
}

// Argument 0 is the job's identifier, argument 1 the kind of collection as text. In contrast to
// ObjByID, an identifier without a live job is an error, since there is nothing to collect from.
HRESULT CreateUserMessageCollection(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::CreateUserMessageCollection")) return E_FAIL;
  const DaValue kind = DaValue(NewStringObject(call.Text(1)));
  CID id;
  if (!ReadObjectId(call.Text(0), id)) return E_FAIL;
  const CSPtr job = ObjectOfId(id);
  if (!job) {
    QV_GENERAL_ERROR("CDomExternal::CreateUserMessageCollection");
    return E_FAIL;
  }
  DaValueList in{DaValue(PR_SyncAssoc), DaValue::Weak(job.Get()), DaValue(PR_CollectionType), kind,
                 DaValue(M_CreateUserMessageCollection)};
  DaValueList out;
  Invoke(call.Object(), in, out);
  if (HasPendingError()) return E_FAIL;
  const DaValue collection = out.LookupByKey(PR_Def);
  // Null fails here too, whereas ResultAsExternal would pass it on: the page asked for a new
  // collection and must not take null for an empty one.
  if (!collection.IsObject()) {
    QV_GENERAL_ERROR("CDomExternal::LocalCreate");
    AddHResultError(static_cast<uint32_t>(E_FAIL));
    return E_FAIL;
  }
  // Owning, because the page's proxy may be the only holder of the new collection and must keep it
  // alive while script walks it.
  call.SetResult(collection, true);
  return FailedUnlessClean();
}

// A button that has gone since the page was drawn is no error: the press is ignored with S_OK.
// Only malformed identifier text or an error from the handler fails.
HRESULT MsgButtonPressed(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::MsgButtonPressed")) return E_FAIL;
  CID id;
  if (!ReadObjectId(call.Text(0), id)) return E_FAIL;
  const CSPtr button = ObjectOfId(id);
  if (!button) return S_OK;
  Invoke1(call.Object(), M_ButtonPressed, DaValue(PR_Button), DaValue::Weak(button.Get()));
  return FailedUnlessClean();
}

HRESULT IsSyncItemMsg(ExternalCall& call) {
  if (!RequireBound(call, "CDomExternal::IsSyncItemMsg")) return E_FAIL;
  const DaValue item = call.Object()->GetMember(DaValue(m_SolutionWPtr));
  // Emptiness is found by elimination: a value that is no object, integer, key or COM value holds
  // nothing. The page then gets 0, otherwise -1.
  const bool emptyReference =
      !item.IsObject() && !item.IsInteger() && !item.IsKey() && !item.IsCom();
  if (HasPendingError()) return E_FAIL;
  call.SetResult(emptyReference ? 0 : -1);
  return S_OK;
}

// The item must come as a proxy, but the parent comes as identifier text and is passed on as the
// identifier, without looking up its object. An argument 0 that is no proxy fails without adding
// an error.
HRESULT ShowContextMenu(ExternalCall& call) {
  if (!call.IsExternal(0)) return E_FAIL;
  CID parent;
  if (!ReadObjectId(call.Text(1), parent)) return E_FAIL;
  Invoke2(call.Object(), M_ShowContextMenu, DaValue(PR_Def), DaValue(call.Argument(0).GetSPtr()),
          DaValue(PR_Sender), DaValue(parent));
  return FailedUnlessClean();
}

}  // namespace qv::external
