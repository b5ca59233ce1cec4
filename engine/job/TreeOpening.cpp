// The opening of a run's trees: every concrete tree reports to the job once
// its storage session is open; the last one to report lets the run go on,
// with versioning policies for the present trees, and every tree then loads
// its stored metadata or, on an absent device, ends its preparing at once.
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/solution/ChildEntries.h"
#include "engine/tree/ConcreteTree.h"
#include "engine/tree/TreeJob.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "platform/Volume.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageKinds.h"
#include "storage/local/FileSystemImpl.h"

namespace {

using qv::solution::EntriesOf;

constexpr const char* kOpenSession = "CSlnDoAssocSync::OpenSessionForTreeCharacteristic";

// The item's copies as they are now: opening their trees may change them.
std::vector<CSlnConcreteItems::FolderCopy> CopiesOf(const CSlnDoItemSync& item) {
  const std::vector<CSlnConcreteItems::FolderCopy>* copies = item.GetConcreteItemsList();
  return copies ? *copies : std::vector<CSlnConcreteItems::FolderCopy>();
}

// Whether every folder of the job knows whether its device is there.
bool AllDeviceStatesKnown(const CSlnDoAssocSync& job) {
  return ForEachSuperTree(job, [](CSyncSuperTreeDoc& superTree) {
    bool known = superTree.GetCount() > 0;
    ForEachTree(superTree, [&known](CSyncTreeDoc& tree) {
      known = tree.GetDeviceState() != CSyncTreeDoc::kDeviceUnknown;
      return known;
    });
    return known;
  });
}

int32_t IntOption(const CTTPtr<CIntOptionNode>& node) {
  return node.Peek() ? static_cast<int32_t>(node.Peek()->IntValue()) : 0;
}

void ContinueTreePreparing(CSlnConcreteTree& tree) {
  const CTTPtr<CSyncTreeDoc> document = tree.GetTreeDoc();
  if (!document.Peek()) {
    QV_GENERAL_ERROR("CSlnConcreteTree::ContinueTreeCharacteristicPrepare");
    return;
  }
  if (document.Peek()->GetDeviceState() != CSyncTreeDoc::kDevicePresent)
    tree.FinishPreparing();
  else if (tree.TargetState() < CSlnConcreteItem::kPrepared)
    tree.SetCurrentState(CSlnBase::kIdle);
  else
    tree.CheckAndStartPreparingMetadata();
}

// The real path of the tree's folder when it is on a local drive; empty else.
std::string LocalFolderOf(CSlnConcreteTree& tree) {
  qv::ISyncPhysicalSystem* storage = tree.m_spPhysicalSystem.Get();
  if (!qv::IsLocalDrive(storage)) return {};
  qv::ComPtr<qv::ISyncPathAttribute> root;
  std::string folder, real;
  if (qv::Failed(storage->GetSpecialPath(qv::kSpecialPathRoot, root.Out())) ||
      !qv::GetHumanReadablePathText(storage, root.Get(), folder) ||
      qv::RealPathOf(folder, real) != qv::S_OK)
    return {};
  return real;
}

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  if (inner.compare(0, outer.size(), outer) != 0) return false;
  return inner.size() == outer.size() || outer.back() == '/' || inner[outer.size()] == '/';
}

// Two folders of the job that are one or lie one inside the other: a run
// would copy a folder into itself, one level deeper each time.
bool FindOverlap(const std::vector<std::string>& folders, std::string& inner, std::string& outer) {
  for (const std::string& a : folders)
    for (const std::string& b : folders)
      if (&a != &b && IsSameOrInside(a, b)) {
        inner = a;
        outer = b;
        return true;
      }
  return false;
}

}  // namespace

void CSlnDoAssocSync::ContinueTreeCharacteristicPrepare(CSlnConcreteTree& tree) {
  OpenSessionForTreeCharacteristic(tree);
}

void CSlnDoAssocSync::OpenSessionForTreeCharacteristic(CSlnConcreteTree& tree) {
  if (!m_SuperTreesPtr) {
    QV_GENERAL_ERROR(kOpenSession);
    return;
  }
  const CSPtr self(this);
  const CSPtr opened(&tree);
  if (!m_OpenSessionTreesPtr.Peek() || m_OpenSessionTreesPtr.Peek()->IsDestroyed())
    m_OpenSessionTreesPtr = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
  if (!m_OpenSessionTreesPtr.Peek()) {
    QV_GENERAL_ERROR(kOpenSession);
    return;
  }
  if (tree.IsTreeDeviceReady())
    m_OpenSessionTreesPtr.Peek()->LSet(DaValue(opened), DaValue(opened));
  // The last tree to report carries on.
  if (!AllDeviceStatesKnown(*this)) return;
  if (GetReadySuperTreeCount() < 2) {
    CreateIgnoreSyncActionMessage();
    return;
  }
  std::vector<std::string> folders;
  for (const auto& [key, value] : EntriesOf(dynamic_cast<const CUnivMap*>(m_ChildrenMapPtr.Get())))
    if (auto* item = dynamic_cast<CSlnDoItemSync*>(AsSolution(value)))
      for (const auto& [superTree, copy] : CopiesOf(*item))
        if (auto* concrete = dynamic_cast<CSlnConcreteTree*>(AsSolution(DaValue(copy)));
            concrete && concrete->IsTreeDeviceReady())
          if (std::string folder = LocalFolderOf(*concrete); !folder.empty())
            folders.push_back(std::move(folder));
  if (std::string inner, outer; FindOverlap(folders, inner, outer)) {
    RefuseRun(GetLocText3(CID("msg_folders_overlap"), GetAssocName(), inner, outer));
    return;
  }
  if (m_nExpectedItemCount == 0) m_nExpectedItemCount = kEstimateWhilePreparing;
  CAssociationSettings* settings = m_Settings.Peek();
  const int32_t changePolicy = settings ? IntOption(settings->ChangePolicy) : 0;
  const int32_t deletePolicy = settings ? IntOption(settings->DeletePolicy) : 0;
  for (const auto& [key, value] :
       EntriesOf(dynamic_cast<const CUnivMap*>(m_ChildrenMapPtr.Get()))) {
    auto* item = dynamic_cast<CSlnDoItemSync*>(AsSolution(value));
    CSlnConcreteItems* copies = item ? item->m_SlnConcreteItemsPtr.Peek() : nullptr;
    if (!copies) return;
    for (const auto& [superTree, copy] : CopiesOf(*item)) {
      auto* concrete = dynamic_cast<CSlnConcreteTree*>(AsSolution(DaValue(copy)));
      if (!concrete) continue;
      const CSPtr hold(concrete);
      if (concrete->IsTreeDeviceReady()) {
        concrete->CreateChangePolicy(changePolicy);
        concrete->CreateDeletePolicy(deletePolicy);
        if (concrete->GetSecurityLayerState() != 0) {
          if (!m_RunTreesMapPtr || m_RunTreesMapPtr->IsDestroyed())
            m_RunTreesMapPtr = CreateObjectByClassKey(CUnivMap::ClassKey());
          if (!m_RunTreesMapPtr) {
            QV_GENERAL_ERROR(kOpenSession);
            return;
          }
          m_RunTreesMapPtr->LSet(DaValue::Weak(concrete->m_ThisSuperTreeDocWPtr.Get()),
                                 DaValue(hold));
        }
      }
      ContinueTreePreparing(*concrete);
    }
  }
}
