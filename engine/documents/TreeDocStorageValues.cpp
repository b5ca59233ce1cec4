// The connection values a storage reports once its session is open, carried
// back into the tree's device leg so the profile keeps them.
#include "attributes/AttributeHelpers.h"
#include "attributes/SyncAttributes.h"
#include "engine/documents/TreeDocuments.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/MemberDescriptor.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "platform/ComPtr.h"

namespace {

// Takes the attribute's value into the member when the kinds match and the
// values differ; true when it changed. A text lands in the member's string
// object, so a secret member keeps writing its protected form.
bool TakeValue(CFunc* leg, const CMemberDescriptor& member, qv::ISyncAttribute* attribute) {
  const DaValue current = member.Get(leg);
  if (current.IsInteger()) {
    const auto number = qv::QueryAs<qv::ISyncNumberAttribute>(attribute);
    uint64_t value = 0;
    if (!number || qv::Failed(number->Get(&value))) return false;
    if (static_cast<uint64_t>(current.GetInt()) == value) return false;
    member.Set(leg, DaValue(static_cast<int64_t>(value)));
    return true;
  }
  std::string held;
  if (!GetStringObjectText(current, held)) return false;
  if (!qv::QueryAs<qv::ISyncStringAttribute>(attribute)) return false;
  std::string reported;
  if (qv::Failed(qv::GetStringAttributeText(attribute, reported)) || reported == held) return false;
  return SetStringObjectText(current.GetPtr(), reported);
}

}  // namespace

int CSyncTreeDoc::ChangeTreeCharacteristicsFromPhysicalSystem(qv::ISyncAttributeMap* attributes) {
  CPathBase* device = GetDeviceLegOfPath(m_TreeStorePathPtr.Peek());
  if (!device) {
    QV_GENERAL_ERROR("CSyncTreeDoc::ChangeTreeCharacteristicsFromPhysicalSystem");
    return 0;
  }
  if (!attributes) return 0;
  const CMemberTable* table = device->GetMemberTable();
  int changed = 0;
  qv::SyncPosition position = nullptr;
  qv::HRESULT result = attributes->GetHeadPosition(&position);
  while (qv::Succeeded(result) && position) {
    CID id;
    qv::ISyncAttribute* received = nullptr;
    result = attributes->GetNextAssoc(&position, &id, &received);
    const auto value = qv::ComPtr<qv::ISyncAttribute>::Adopt(received);
    if (qv::Failed(result)) break;
    const CMemberDescriptor* member = table ? FindMemberDescriptor(table, id) : nullptr;
    if (member && value && TakeValue(device, *member, value.Get())) ++changed;
  }
  if (qv::Failed(result)) {
    AddHResultError(static_cast<uint32_t>(result));
    return 0;
  }
  if (changed) {
    DaValueList event{PR_Def, 0, M_OnSyncTreeChanged};
    FireEvent(event);
  }
  return changed;
}
