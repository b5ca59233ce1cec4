/*
 * Lists a folder on a background task and turns the outcome into the operation's state.
 * StartDoingImpl drops the old listing and gives CListingTask a new list, which the task fills
 * through the storage's find calls. OnAfterThreadTaskFinishedImpl takes that list over, tells an
 * accepted missing folder from an error, passes on a storage warning and then sets the state to
 * done.
 */
#include "engine/concrete/ItemListingOperation.h"

#include <memory>
#include <utility>

#include "attributes/AttributeFactory.h"
#include "engine/concrete/ItemOperationConventions.h"
#include "engine/solution/SessionStatistics.h"
#include "framework/errors/GeneralError.h"
#include "platform/ErrorCodes.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageResults.h"

QV_REGISTER_CLASS(CSlnReadItemInfo)

namespace {

// File or path not found: a folder that is not there.
bool MeansMissing(qv::HRESULT result) {
  // The low 16 bits of the result carry the system's error code: 0x80070002 gives 2 and 0x80070003
  // gives 3.
  const uint32_t code = static_cast<uint32_t>(result) & 0xFFFF;
  return code == 2 || code == 3;
}

class CListingTask final : public CBackgroundTask {
 public:
  CListingTask(qv::ComPtr<qv::ISyncPhysicalSystem> storage, qv::ComPtr<qv::ISyncPathAttribute> path,
               qv::ComPtr<qv::ISyncObjectList> list)
      : m_spList(std::move(list)), m_spStorage(std::move(storage)), m_spPath(std::move(path)) {}

  void Run() override { qv::SetItemTaskResult(*this, List()); }

  qv::ComPtr<qv::ISyncObjectList> m_spList;

 private:
  qv::HRESULT List() {
    m_spList->RemoveAll();
    qv::SyncFindHandle handle = nullptr;
    qv::ComPtr<qv::ISyncItemCharacteristics> item;
    qv::HRESULT result = m_spStorage->FindFirstItem(m_spPath.Get(), &handle, item.Out());
    if (qv::Failed(result)) return result;
    while (item) {
      if (qv::Failed(result = m_spList->AddTail(item.Get()))) break;
      // A paused job waits here; a stopped one ends its listing.
      if (PollCancel()) {
        // Leaves the loop instead of returning, so that the find handle is still closed below.
        result = kTaskNotStarted;
        break;
      }
      // Dropped before the next call: an item left here could be taken for a further entry, and it
      // is the empty item that ends the loop.
      item.Reset();
      if (qv::Failed(result = m_spStorage->FindNextItem(&handle, item.Out()))) break;
    }
    if (!handle) return result;
    // The listing's last answer may be a warning: the entries it left out.
    const qv::HRESULT closed = m_spStorage->FindCloseItem(handle);
    // An error of the loop outranks one from closing; a failed close counts when the loop itself
    // went well.
    return qv::Failed(result) || qv::Succeeded(closed) ? result : closed;
  }

  qv::ComPtr<qv::ISyncPhysicalSystem> m_spStorage;
  qv::ComPtr<qv::ISyncPathAttribute> m_spPath;
};

}  // namespace

void CSlnReadItemInfo::PostConstruct() {
  CSlnUnarySyncItemOperation::PostConstruct();
  m_bMissingIsNoError = 0;
}

void CSlnReadItemInfo::DeactivateSolution() {
  CSlnUnarySyncItemOperation::DeactivateSolution();
  m_spItemsList.Reset();
  m_bItemFound = false;
}

void CSlnReadItemInfo::StartDoingImpl() {
  constexpr const char* kPlace = "CSlnReadItemInfo::StartDoingImpl";
  if (!BeginRun()) return;
  m_spItemsList.Reset();
  m_bItemFound = false;
  if (!m_spPhysicalSystem || !m_spPathAttribute) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  SetActivityMessage(GetLocText1(CID("msg_analyzing_sync_item"), GetSyncItemDefinition()));
  if (HasPendingError()) return;
  // A new list comes without a reference; the holder takes the first.
  qv::ISyncObjectList* made = nullptr;
  if (qv::Failed(qv::CreateObjectList(&made)) || !made) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  RunThreadTask(std::make_unique<CListingTask>(m_spPhysicalSystem, m_spPathAttribute,
                                               qv::ComPtr<qv::ISyncObjectList>(made)));
}

void CSlnReadItemInfo::OnAfterThreadTaskFinishedImpl() {
  auto* task = ThreadTaskBodyAs<CListingTask>();
  if (!task) {
    QV_GENERAL_ERROR("CSlnReadItemInfo::OnAfterThreadTaskFinishedImpl");
    return;
  }
  // Taken before the result is judged, so that a failed listing still hands over the entries it
  // had read.
  m_spItemsList = task->m_spList;
  const qv::HRESULT result = task->Result();
  const bool missing = qv::Failed(result) && MeansMissing(result);
  // With code 2 and m_bMissingIsNoError set, the run goes on with the folder noted as not found;
  // with it unset, the same result is handled as an error.
  if (qv::Failed(result) && !(missing && m_bMissingIsNoError)) {
    HandleOperationError(*task, 1);
    return;
  }
  if (!qv::AddStorageWarningLine(*this, *task)) return;
  if (result == qv::kSyncItemsLeftOut) {
    // Below the heading, one entry left out a line.
    const size_t heading = task->Message().find('\n');
    // A message of one line names no entries, so nothing is counted.
    if (heading != std::string::npos)
      qv::run::CountLeftOutItems(*this, task->Message().substr(heading + 1));
  }
  m_bItemFound = !missing;
  SetCurrentState(kOperationDone);
}

std::string CSlnReadItemInfo::GetErrorDescription() {
  return GetLocText1(CID("msg_err_read_info"), GetSyncItemDefinition());
}
