/*
 * Has a storage create a versioning policy and gives it to the folder tree. Initialize takes the
 * storage from the tree and stores the settings, and StartDoingImpl copies them into a task. On
 * the worker, Run gathers the settings in an attribute map and passes it to CreateVersionPolicy.
 * OnAfterThreadTaskFinishedImpl then puts the policy into one of the tree's two policy fields, or
 * adds a message line when the storage does not support it.
 */
#include "engine/tree/VersioningPolicyOperation.h"

#include <memory>

#include "attributes/AttributeHelpers.h"
#include "engine/concrete/ItemOperationConventions.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/errors/GeneralError.h"
#include "platform/FileTime.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageKinds.h"
#include "storage/local/VersionPolicies.h"

QV_REGISTER_CLASS(CSlnChangeVersioningPolicy)

namespace {

using qv::ComPtr;
using qv::HRESULT;

constexpr HRESULT kUnexpected = static_cast<HRESULT>(0x8000FFFF);

// Indexed by m_nChangeType, so the order matters: 0 gives kRemoveVersioningPolicy and 3
// kUserFolderVersioningPolicy. The range check in AddChangePolicy has to match the table's length.
const CID kChangePolicyTypes[] = {qv::kRemoveVersioningPolicy, qv::kRecycleBinVersioningPolicy,
                                  qv::kSyncFolderVersioningPolicy, qv::kUserFolderVersioningPolicy};
// Indexed by m_nDeleteType in the same way; AddDeletePolicy accepts 0 to 2.
const CID kDeletePolicyTypes[] = {qv::kNeverDeletePrevVersionPolicy,
                                  qv::kCountSyncPrevVersionPolicy, qv::kDateSyncPrevVersionPolicy};

class CVersioningPolicyTask final : public CBackgroundTask {
 public:
  // Copies each setting out of the operation, so the worker does not read the operation's fields
  // while it runs.
  CVersioningPolicyTask(ComPtr<qv::ISyncPhysicalSystem> storage,
                        const CSlnChangeVersioningPolicy& operation)
      : m_spStorage(std::move(storage)),
        m_nKind(operation.m_nPolicyKind),
        m_nChangeType(operation.m_nChangePolicyType),
        m_ftTime(operation.m_ftInitialTime),
        m_StrFolder(operation.m_strPolicyFolder),
        m_nDeleteType(operation.m_nDeletePolicyType),
        m_nDeleteValue(operation.m_nDeletePolicyValue) {}

  void Run() override {
    ComPtr<qv::ISyncAttributeMap> map;
    if (!qv::CreateAttributeMapHolder(map))
      return Fail(qv::E_OUTOFMEMORY, "policy_sln::collection_isnt_created");
    ComPtr<qv::ISyncAttribute> value;
    if (qv::Failed(qv::MakeNumberAttribute(qv::kAttributeInitialTimePolicy, m_ftTime, value)) ||
        !value)
      return Fail(kUnexpected, "policy_sln::create_time");
    if (qv::Failed(map->SetElement(qv::kAttributeInitialTimePolicy, value.Get())))
      return Fail(kUnexpected, "policy_sln::add_time");
    if (!AddChangePolicy(map) || !AddDeletePolicy(map)) {
      // A type outside its table leaves no place text of its own.
      if (!qv::Failed(Result())) SetResult(kUnexpected);
      return;
    }
    qv::SetItemTaskResult(*this,
                          m_spStorage->CreateVersionPolicy(m_nKind, map.Get(), m_spPolicy.Out()));
  }

  // Filled by Run on success and read by the operation once the task has finished.
  ComPtr<qv::ISyncVersionPolicy> m_spPolicy;

 private:
  void Fail(HRESULT result, const char* place) {
    qv::ReportSyncError(result, nullptr, place);
    SetResult(result);
  }

  // Puts the value into the map; the place texts say which step failed.
  bool Add(const ComPtr<qv::ISyncAttributeMap>& map, const CID& key, HRESULT made,
           const ComPtr<qv::ISyncAttribute>& value, const char* createPlace, const char* addPlace) {
    // A call that reports success but leaves value null counts as failed too. Whatever code made
    // holds, the task's result becomes kUnexpected.
    if (qv::Failed(made) || !value) {
      Fail(kUnexpected, createPlace);
      return false;
    }
    if (qv::Failed(map->SetElement(key, value.Get()))) {
      Fail(kUnexpected, addPlace);
      return false;
    }
    return true;
  }

  bool AddChangePolicy(const ComPtr<qv::ISyncAttributeMap>& map) {
    ComPtr<qv::ISyncAttribute> value;
    // An empty folder is no error; its key is just left out of the map. Add takes value by
    // reference, so it sees what the nested MakeStringAttribute call stored, whichever argument is
    // evaluated first.
    if (!m_StrFolder.empty() &&
        !Add(map, qv::kAttributeVersioningPolicy,
             qv::MakeStringAttribute(qv::kAttributeVersioningPolicy, m_StrFolder.c_str(), value),
             value, "policy_sln::create_va", "policy_sln::add_va"))
      return false;
    if (m_nChangeType < 0 || m_nChangeType > 3) return false;
    ComPtr<qv::ISyncAttribute> type;
    // MakeIDAttributeValue returns a bool, which is turned into a result code below so that Add
    // can check it like the other values.
    const bool made = qv::MakeIDAttributeValue(qv::kTypeVersioningPolicy,
                                               kChangePolicyTypes[m_nChangeType], type);
    return Add(map, qv::kTypeVersioningPolicy, made ? qv::S_OK : qv::E_FAIL, type,
               "policy_sln::create_vp", "policy_sln::add_vp");
  }

  bool AddDeletePolicy(const ComPtr<qv::ISyncAttributeMap>& map) {
    ComPtr<qv::ISyncAttribute> value;
    // -1 stands for no value and leaves the key out, while 0 is a real value and is added.
    if (m_nDeleteValue != -1 &&
        !Add(map, qv::kAttributePrevVersioningPolicy,
             qv::MakeNumberAttribute(qv::kAttributePrevVersioningPolicy,
                                     static_cast<uint64_t>(m_nDeleteValue), value),
             value, "policy_sln::create_da", "policy_sln::add_da"))
      return false;
    if (m_nDeleteType < 0 || m_nDeleteType > 2) return false;
    ComPtr<qv::ISyncAttribute> type;
    const bool made = qv::MakeIDAttributeValue(qv::kTypePrevVersionPolicy,
                                               kDeletePolicyTypes[m_nDeleteType], type);
    return Add(map, qv::kTypePrevVersionPolicy, made ? qv::S_OK : qv::E_FAIL, type,
               "policy_sln::create_dp", "policy_sln::add_dp");
  }

  ComPtr<qv::ISyncPhysicalSystem> m_spStorage;
  int32_t m_nKind, m_nChangeType;
  uint64_t m_ftTime;
  std::string m_StrFolder;
  int32_t m_nDeleteType;
  int64_t m_nDeleteValue;
};

}  // namespace

void CSlnChangeVersioningPolicy::PostConstruct() {
  CSlnPhysicalLevelOperation::PostConstruct();
  // A starting value for an operation whose time is not set otherwise; Initialize overwrites it
  // with the caller's time.
  m_ftInitialTime = qv::CurrentFileTime();
}

bool CSlnChangeVersioningPolicy::Initialize(CSlnConcreteTree* tree, int32_t kind,
                                            int32_t changePolicyType, uint64_t initialTime,
                                            const std::string& policyFolder,
                                            int32_t deletePolicyType, int64_t deletePolicyValue) {
  m_spTree.Assign(tree);
  ComPtr<qv::ISyncPhysicalSystem> storage;
  // The tree must already have its physical system when this is called. On false the policy
  // settings below keep their earlier values, though m_spTree already refers to the given tree.
  if (!tree || !tree->GetPhysicalSystem(storage)) {
    QV_GENERAL_ERROR("CSlnChangeVersioningPolicy::Initialize");
    return false;
  }
  SetPhysicalSystem(storage);
  m_nPolicyKind = kind;
  m_nChangePolicyType = changePolicyType;
  m_ftInitialTime = initialTime;
  m_strPolicyFolder = policyFolder;
  m_nDeletePolicyType = deletePolicyType;
  m_nDeletePolicyValue = deletePolicyValue;
  return true;
}

void CSlnChangeVersioningPolicy::StartDoingImpl() {
  m_StdErrorPtr.Release();
  DropQuestion();
  // Nothing the user waits for: no activity is shown.
  m_spActivityMessage.Release();
  if (!m_spPhysicalSystem) {
    QV_GENERAL_ERROR("CSlnChangeVersioningPolicy::StartDoingImpl");
    return;
  }
  // The task copies the settings here, so changing them afterwards has no effect on the running
  // task.
  RunThreadTask(std::make_unique<CVersioningPolicyTask>(m_spPhysicalSystem, *this));
}

void CSlnChangeVersioningPolicy::OnAfterThreadTaskFinishedImpl() {
  auto* task = ThreadTaskBodyAs<CVersioningPolicyTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnChangeVersioningPolicy::OnAfterThreadTaskFinishedImpl");
    return;
  }
  const HRESULT result = task->Result();
  // These two results only add a message line and leave the tree's policies as they were. Any
  // other failure matches neither branch, so it changes no policy either.
  if (result == qv::E_NOTIMPL || result == qv::E_NOINTERFACE) {
    AddUserMessageLine(GetLocText1(CID(result == qv::E_NOTIMPL ? "msg_unknown_version_policy"
                                                               : "msg_unspecified_version_policy"),
                                   GetPhysicalSystemPath()),
                       kSeverityOperationActivity);
  } else if (!qv::Failed(result)) {
    // If m_spTree no longer yields a tree, the new policy is not stored. kChangePolicy fills the
    // change field, and every other kind fills the delete field.
    if (auto* tree = dynamic_cast<CSlnConcreteTree*>(m_spTree.Get()))
      (m_nPolicyKind == kChangePolicy ? tree->m_spChangeVersionPolicy
                                      : tree->m_spDeleteVersionPolicy) = task->m_spPolicy;
  }
  // Reached for success, an unsupported policy and other failures alike, so a policy that could
  // not be made still ends the operation.
  SetCurrentState(kOperationDone);
}

std::string CSlnChangeVersioningPolicy::GetPhysicalSystemPath() {
  std::string text;
  if (!m_spPhysicalSystem || !qv::GetRootPathDisplayText(m_spPhysicalSystem.Get(), text)) {
    QV_GENERAL_ERROR("CSlnChangeVersioningPolicy::GetPhysicalSystemPath");
    return {};
  }
  return text;
}
