#include "engine/tree/TreeOperations.h"

#include <memory>
#include <utility>

#include "engine/chunks/ChunkTransfers.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/errors/GeneralError.h"
#include "settings/localisation/LocText.h"
#include "storage/backend/BackendFactory.h"
#include "storage/local/VersionPolicies.h"
#include "storage/values/AttributeHelpers.h"

QV_REGISTER_CLASS(CSlnManageMetadataChunks)
QV_REGISTER_CLASS(CSlnChangeVersioningPolicy)

namespace {

using qv::ComPtr;
using qv::HRESULT;
using qv::ISyncPhysicalSystem;

constexpr HRESULT kUnexpected = static_cast<HRESULT>(0x8000FFFF);

class CMetadataChunksTask final : public CBackgroundTask {
 public:
  CMetadataChunksTask(ComPtr<ISyncPhysicalSystem> storage, int32_t mode, std::string cacheFolder,
                      std::vector<std::string> names, ComPtr<qv::ISyncBuffer> document)
      : m_spStorage(std::move(storage)),
        m_nMode(mode),
        m_StrCacheFolder(std::move(cacheFolder)),
        m_lNames(std::move(names)),
        m_spDocument(std::move(document)) {}
  void Run() override {
    if (m_nMode == CSlnManageMetadataChunks::kFetch)
      SetResult(qv::FetchMetadataChunks(m_spStorage.Get(), m_StrCacheFolder, m_lNames));
    else
      SetResult(qv::WriteMetadataAndRemoveChunks(m_spStorage.Get(), m_spDocument.Get(), m_lNames,
                                                 m_StrCacheFolder));
  }

  std::vector<std::string>& Names() { return m_lNames; }

 private:
  ComPtr<ISyncPhysicalSystem> m_spStorage;
  int32_t m_nMode;
  std::string m_StrCacheFolder;
  std::vector<std::string> m_lNames;
  ComPtr<qv::ISyncBuffer> m_spDocument;
};

const CID kChangePolicyTypes[] = {qv::kRemoveVersioningPolicy, qv::kRecycleBinVersioningPolicy,
                                  qv::kSyncFolderVersioningPolicy, qv::kUserFolderVersioningPolicy};
const CID kDeletePolicyTypes[] = {qv::kNeverDeletePrevVersionPolicy,
                                  qv::kCountSyncPrevVersionPolicy, qv::kDateSyncPrevVersionPolicy};

class CVersioningPolicyTask final : public CBackgroundTask {
 public:
  CVersioningPolicyTask(ComPtr<ISyncPhysicalSystem> storage, const CSlnChangeVersioningPolicy& op)
      : m_spStorage(std::move(storage)),
        m_nKind(op.m_nPolicyKind),
        m_nChangeType(op.m_nChangePolicyType),
        m_ftTime(op.m_ftInitialTime),
        m_StrFolder(op.m_strPolicyFolder),
        m_nDeleteType(op.m_nDeletePolicyType),
        m_nDeleteValue(op.m_nDeletePolicyValue) {}

  void Run() override {
    ComPtr<qv::ISyncAttributeMap> map;
    if (!qv::CreateAttributeMapHolder(map)) {
      SetFailure(qv::E_OUTOFMEMORY, "policy_sln::collection_isnt_created");
      return;
    }
    if (!Add(map, qv::kAttributeInitialTimePolicy, Number(m_ftTime), "policy_sln::add_time") ||
        (!m_StrFolder.empty() &&
         !Add(map, qv::kAttributeVersioningPolicy, Text(m_StrFolder), "policy_sln::add_va")) ||
        m_nChangeType < 0 || m_nChangeType > 3 ||
        !Add(map, qv::kTypeVersioningPolicy,
             Id(qv::kTypeVersioningPolicy, kChangePolicyTypes[m_nChangeType]),
             "policy_sln::add_vp") ||
        (m_nDeleteValue != -1 &&
         !Add(map, qv::kAttributePrevVersioningPolicy,
              Number(static_cast<uint64_t>(m_nDeleteValue)), "policy_sln::add_da")) ||
        m_nDeleteType < 0 || m_nDeleteType > 2 ||
        !Add(map, qv::kTypePrevVersionPolicy,
             Id(qv::kTypePrevVersionPolicy, kDeletePolicyTypes[m_nDeleteType]),
             "policy_sln::add_dp")) {
      if (Result() == 0) SetFailure(kUnexpected, "");
      return;
    }
    SetResult(m_spStorage->CreateVersionPolicy(m_nKind, map.Get(), m_spPolicy.Out()));
  }

  ComPtr<qv::ISyncVersionPolicy> m_spPolicy;

 private:
  static ComPtr<qv::ISyncAttribute> Number(uint64_t value) {
    ComPtr<qv::ISyncAttribute> made;
    qv::MakeNumberAttribute(NullCID, value, made);
    return made;
  }
  static ComPtr<qv::ISyncAttribute> Text(const std::string& text) {
    ComPtr<qv::ISyncAttribute> made;
    qv::MakeStringAttribute(NullCID, text.c_str(), made);
    return made;
  }
  static ComPtr<qv::ISyncAttribute> Id(const CID& attribute, const CID& value) {
    ComPtr<qv::ISyncAttribute> made;
    if (!qv::MakeIDAttributeValue(attribute, value, made)) made.Reset();
    return made;
  }
  bool Add(const ComPtr<qv::ISyncAttributeMap>& map, const CID& key,
           const ComPtr<qv::ISyncAttribute>& value, const char* place) {
    if (value && qv::Succeeded(map->SetElement(key, value.Get()))) return true;
    SetFailure(kUnexpected, place);
    return false;
  }

  ComPtr<ISyncPhysicalSystem> m_spStorage;
  int32_t m_nKind, m_nChangeType;
  uint64_t m_ftTime;
  std::string m_StrFolder;
  int32_t m_nDeleteType;
  int64_t m_nDeleteValue;
};

}  // namespace

void CSlnManageMetadataChunks::StartDoingImpl() {
  if (!BeginRun()) return;
  if (!m_spPhysicalSystem || (m_nMode == kRemove && !m_spDocument)) {
    QV_GENERAL_ERROR("CSlnManageMetadataChunks::StartDoingImpl");
    return;
  }
  m_lFetchedNames.clear();
  RunThreadTask(std::make_unique<CMetadataChunksTask>(
      m_spPhysicalSystem, m_nMode, m_StrCacheFolder,
      m_nMode == kRemove ? m_lChunkNames : std::vector<std::string>(), m_spDocument));
}

void CSlnManageMetadataChunks::OnAfterThreadTaskFinishedImpl() {
  auto* task = ThreadTaskBodyAs<CMetadataChunksTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnManageMetadataChunks::OnAfterThreadTaskFinishedImpl");
    return;
  }
  m_nResult = task->Result();
  if (qv::Failed(m_nResult)) m_bSucceeded = 0;
  if (m_nMode == kFetch) m_lFetchedNames = std::move(task->Names());
  SetCurrentState(kOperationDone);
}

std::string CSlnManageMetadataChunks::GetStatusText() {
  return GetLocText(
      CID(m_nMode == kFetch ? "msg_getting_metadata_chunks" : "msg_removing_metadata_chunks"));
}

bool CSlnChangeVersioningPolicy::Initialize(CSlnConcreteTree* tree, int32_t kind,
                                            int32_t changePolicyType, uint64_t initialTime,
                                            const std::string& folderPattern,
                                            int32_t deletePolicyType, int64_t deletePolicyValue,
                                            int32_t patternMode) {
  m_spTree = CWPtr(tree);
  ComPtr<ISyncPhysicalSystem> storage;
  if (!tree || !tree->GetPhysicalSystem(storage)) {
    QV_GENERAL_ERROR("CSlnChangeVersioningPolicy::Initialize");
    return false;
  }
  SetPhysicalSystem(storage);
  m_nPolicyKind = kind;
  m_nChangePolicyType = changePolicyType;
  m_ftInitialTime = initialTime;
  m_strPolicyFolder = folderPattern;
  m_nDeletePolicyType = deletePolicyType;
  m_nDeletePolicyValue = deletePolicyValue;
  m_nPatternMode = patternMode;
  return true;
}

void CSlnChangeVersioningPolicy::StartDoingImpl() {
  m_StdErrorPtr.Release();
  if (!m_spPhysicalSystem) {
    QV_GENERAL_ERROR("CSlnChangeVersioningPolicy::StartDoingImpl");
    return;
  }
  RunThreadTask(std::make_unique<CVersioningPolicyTask>(m_spPhysicalSystem, *this));
}

void CSlnChangeVersioningPolicy::OnAfterThreadTaskFinishedImpl() {
  auto* task = ThreadTaskBodyAs<CVersioningPolicyTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnChangeVersioningPolicy::OnAfterThreadTaskFinishedImpl");
    return;
  }
  const HRESULT result = task->Result();
  auto* tree = dynamic_cast<CSlnConcreteTree*>(m_spTree.Get());
  if (result == qv::E_NOTIMPL || result == qv::E_NOINTERFACE) {
    std::string root;
    qv::GetRootPathDisplayText(m_spPhysicalSystem.Get(), root);
    AddUserMessageLine(GetLocText1(CID(result == qv::E_NOTIMPL ? "msg_unknown_version_policy"
                                                               : "msg_unspecified_version_policy"),
                                   root),
                       kSeverityOperationActivity);
  } else if (qv::Succeeded(result) && tree) {
    (m_nPolicyKind == 1 ? tree->m_spChangeVersionPolicy : tree->m_spDeleteVersionPolicy) =
        task->m_spPolicy;
  }
  SetCurrentState(kOperationDone);
}
