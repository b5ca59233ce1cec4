/*
 * Decides on activation whether the version-check window is due. The path runs from the
 * auto-update option to the stored record, then to the comparison with the scheduler's clock, the
 * rewritten record and last the window. Each step can end the check, and the record is written
 * before the window opens. Without a readable record the check only writes one, so the first
 * window can come no sooner than a later activation.
 */
#include "engine/solution/VersionCheck.h"

#include <optional>
#include <vector>

#include "engine/solution/SlnRoot.h"
#include "engine/solution/WindowOpener.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/Scheduler.h"
#include "framework/values/TypeBytebuf.h"
#include "settings/documents/XMLReader.h"
#include "settings/documents/XMLWriter.h"
#include "settings/stores/ConfigDataMasters.h"

QV_REGISTER_CLASS(CLastUpdateAttempt)
QV_REGISTER_CLASS(CSlnUpgradeTheirSoftware)

namespace {

constexpr const char* kPlace = "CSlnUpgradeTheirSoftware::ActivateSolution";

// The time by the scheduler's clock, which tests replace.
uint64_t CurrentFileTime() {
  CFunc* found = LookupGlobalObject(CScheduler::ClassKey()).GetPtr();
  const auto* scheduler = LiveCast<CScheduler>(found);
  // The system clock stands in when no scheduler is registered.
  return scheduler ? scheduler->Now() : CScheduler::SystemFileTime();
}

// The record read back; none when the bytes do not read as one. Whatever the
// reading raises is dropped with the record.
CSPtr ReadRecord(const std::vector<uint8_t>& bytes) {
  // Keeps a damaged record's errors away from the caller, whose own HasPendingError tests would
  // otherwise end the check before a new record is written.
  const ScopedErrorContext reading;
  CTTPtr<CTypeBytebuf> buffer(CreateObjectByClassKey(CTypeBytebuf::ClassKey()));
  CTTPtr<CXMLReader> reader(CreateObjectByClassKey(CXMLReader::ClassKey()));
  if (!buffer.Peek() || !reader.Peek()) return CSPtr();
  buffer->SetHwBuf(bytes.data(), bytes.size());
  reader->SetDocumentSource(qv::DocumentSource::OwnFile);
  DaValue value;
  if (!reader->Deserialize(DaValue(CSPtr(buffer.Peek())), value) || reading.HasError())
    return CSPtr();
  return value.IsObject() ? CSPtr(value.GetPtr()) : CSPtr();
}

// The time of the last attempt; none when the record lacks it.
std::optional<uint64_t> LastAttempt(CFunc* record) {
  const DaValue time = record->GetMember(MM_FILETIME_LastAttempt);
  if (!time.IsInteger()) return std::nullopt;
  return static_cast<uint64_t>(time.GetInt());
}

bool WriteRecord(CAggregatedConfigDataMaster& store, uint64_t now) {
  CTTPtr<CLastUpdateAttempt> record(CreateObjectByClassKey(CLastUpdateAttempt::ClassKey()));
  CTTPtr<CXMLWriter> writer(CreateObjectByClassKey(CXMLWriter::ClassKey()));
  if (!record.Peek() || !writer.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  // The unsigned time is stored as a signed integer; LastAttempt casts it back to the same value.
  record->LSet(MM_FILETIME_LastAttempt, DaValue(static_cast<int64_t>(now)));
  if (HasPendingError()) return false;
  CSPtr packed;
  if (!writer->GarbleDaBuffer(DaValue(CSPtr(record.Peek())), packed, qv::kScrambledXmlPacking))
    return false;
  auto* bytes = dynamic_cast<CTypeBytebuf*>(packed.Get());
  if (!bytes) return false;
  const void* data = nullptr;
  uint64_t size = 0;
  bytes->GetHwBuf(data, size);
  const auto* first = static_cast<const uint8_t*>(data);
  const std::vector<uint8_t> written(first, first + size);
  // A store that reports success but leaves an error pending still counts as failed.
  return store.WriteConfigBuf(CONFIG_KEY_LAST_UPDATE, &written) && !HasPendingError();
}

}  // namespace

void CSlnUpgradeTheirSoftware::ActivateSolution() {
  QV_CHECK(m_ParentSolutionPtr);
  SetCurrentState(kIdle);
  CheckForNewVersion();
}

void CSlnUpgradeTheirSoftware::CheckForNewVersion() {
  const DaValue node = InvokeGet1(this, M_SolutionTreeLookup, C_CSlnAppSettings);
  if (HasPendingError()) return;
  const CTTPtr<CAppSettings> settings = SettingsOfNode(node.GetPtr());
  CAppSettings* appSettings = settings.Peek();
  if (!appSettings) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  const CIntOptionNode* enabled = appSettings->EnableAutoUpdate.Peek();
  // With the option missing or 0 the store is not touched, so the recorded time stays as it was.
  if (!enabled || enabled->IntValue() == 0) return;

  CAggregatedConfigDataMaster* store = CAggregatedConfigDataMaster::Opened();
  if (!store) {
    // An error already raised by Opened is kept; the general one is added only when there is none.
    if (!HasPendingError()) QV_GENERAL_ERROR(kPlace);
    return;
  }
  std::vector<uint8_t> stored;
  store->ReadConfigBuf(CONFIG_KEY_LAST_UPDATE, stored);
  if (HasPendingError()) return;
  const CSPtr record = stored.empty() ? CSPtr() : ReadRecord(stored);

  const uint64_t now = CurrentFileTime();
  // Stays false when there is no record: the write below then starts the interval, and no window
  // opens.
  bool due = false;
  if (record) {
    const std::optional<uint64_t> last = LastAttempt(record.Get());
    // A record without its time is left as it is.
    if (!last) return;
    // The first test also keeps the unsigned subtraction from wrapping. A record 8 days old
    // differs by 6,912,000,000,000 units, above the limit of 6,048,000,000,000, and is due; one
    // exactly 7 days old is not.
    due = now < *last || now - *last > kVersionCheckInterval;
    if (!due) return;
  }
  // Recording first means a window that fails to open is not tried again at the next start, and a
  // failed write opens no window.
  if (!WriteRecord(*store, now) || !due) return;

  const ScopedReportingContext window;
  CreateAndShowSpecifiedWindow(C_CVersionCheckHandle);
}
