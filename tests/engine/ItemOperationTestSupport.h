// A job of several folder trees for the item operations: each side is a
// concrete tree over a scratch folder on a real storage (a fixed drive, a ZIP
// archive that keeps the whole location, or the per-item archive over a
// drive), with its session open. Items are root children; their copies are
// described from what the side's storage holds now. Operations run under a
// host that works for the job and keeps the lines they write.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/operations/ItemProgressSink.h"
#include "engine/tree/ConcreteTree.h"
#include "storage/SyncEventSinks.h"
#include "tests/engine/ConcreteTestSupport.h"
#include "tests/engine/OperationTestSupport.h"
#include "tests/support/ForwardingStorage.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {

// The answer of a copy that a sink stopped.
inline constexpr HRESULT kAborted = static_cast<HRESULT>(0x80004004);

// The storage policy answers and the progress events point that the test
// storages over a real one share; `Base` lists ISyncStoragePolicy and
// IConnectionPointContainer.
template <class Base>
class CTestStorageWithEvents : public Base {
 public:
  using Base::Base;

  int32_t acceptance = 1;

  int32_t AcceptanceChangesPolicy() override { return acceptance; }
  int32_t ExistenceCollectionPolicy() override { return 1; }
  int32_t MovementItemPolicy() override { return 1; }
  HRESULT FindConnectionPoint(const InterfaceId& iid, IConnectionPoint** point) override {
    return m_Events.Find(iid, point);
  }

 protected:
  CSyncEventsConnectionPoint m_Events{static_cast<IConnectionPointContainer&>(*this)};
};

// A storage over another that answers some calls as scripted: a failure
// instead of the call, or a warning (a success of facility 4) after it. Its
// copies first send the scripted progress events to its own sinks, or pass
// on those of the storage below; a sink that asks to stop ends the copy. It
// only records changes when told.
class CScriptedStorage final
    : public CTestStorageWithEvents<CForwardingStorage<
          ComObject<ISyncPhysicalSystem, ISyncStoragePolicy, IConnectionPointContainer>>>,
      private IItemProgressTarget {
 public:
  explicit CScriptedStorage(ComPtr<ISyncPhysicalSystem> inner)
      : CTestStorageWithEvents(std::move(inner)) {}

  // Called on the copying thread after each event sent, with its index.
  std::function<void(size_t)> afterEvent;
  bool passOnInnerProgress = false;
  std::map<std::string, HRESULT> answers;  // by call name
  uint64_t progressTotal = 0;
  std::vector<uint64_t> progressDone;
  int32_t explicitType = 1;
  int sinksAsked = 0;

  HRESULT GetExplicitType(int32_t* type) override {
    *type = explicitType;
    return S_OK;
  }
  HRESULT GetSpecialPath(int32_t kind, ISyncPathAttribute** path) override {
    return Answer("GetSpecialPath", [&] { return m_spInner->GetSpecialPath(kind, path); });
  }
  HRESULT PutItem(const char* local, ISyncPathAttribute* path) override {
    return Answer("PutItem", [&] { return m_spInner->PutItem(local, path); });
  }
  HRESULT CopyItem(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                   ISyncPathAttribute* sourcePath, ISyncItemCharacteristics* characteristics,
                   ISyncItemCharacteristics** created) override {
    for (const uint64_t done : progressDone)
      if (Fire(progressTotal, done) == 1) return kAborted;
    std::optional<ScopedProgressSubscription> inner;
    if (passOnInnerProgress)
      inner.emplace(m_spInner.Get(), static_cast<IItemProgressTarget&>(*this));
    return Answer("CopyItem", [&] {
      return m_spInner->CopyItem(target, source, sourcePath, characteristics, created);
    });
  }
  HRESULT CreateCollection(ISyncPhysicalSystem* source, ISyncPathAttribute* path,
                           ISyncItemCharacteristics** created) override {
    return Answer("CreateCollection",
                  [&] { return m_spInner->CreateCollection(source, path, created); });
  }
  HRESULT DeleteItem(ISyncPathAttribute* path, ISyncVersionPolicy* policy) override {
    return Answer("DeleteItem", [&] { return m_spInner->DeleteItem(path, policy); });
  }
  HRESULT DeleteCollection(ISyncPathAttribute* path) override {
    return Answer("DeleteCollection", [&] { return m_spInner->DeleteCollection(path); });
  }
  HRESULT FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                        ISyncItemCharacteristics** item) override {
    return Answer("FindFirstItem", [&] { return m_spInner->FindFirstItem(folder, handle, item); });
  }

 private:
  int32_t Fire(uint64_t total, uint64_t done) {
    const int32_t answer = FireSyncEventToSinks(m_Events, &total, &done);
    if (afterEvent) afterEvent(sinksAsked);
    ++sinksAsked;
    return answer;
  }
  int32_t OnStorageProgress(uint64_t total, uint64_t done) override { return Fire(total, done); }

  template <typename Call>
  HRESULT Answer(const char* name, Call call) {
    const auto scripted = answers.find(name);
    if (scripted == answers.end()) return call();
    if (Failed(scripted->second))
      return ReportSyncError(scripted->second, "the storage refused", "fake::refused");
    const HRESULT done = call();
    if (Failed(done)) return done;
    return ReportSyncError(scripted->second, "the storage warns", "fake::warning");
  }
};

struct ItemSide {
  CTTPtr<CSyncSuperTreeDoc> folder;
  CTTPtr<CSlnConcreteTree> tree;
  ComPtr<ISyncPhysicalSystem> storage;
  std::string root;  // the folder or archive on the disk
};

class ItemJob {
 public:
  ItemJob();
  ~ItemJob();

  // The sides; each answers its index.
  size_t AddDriveSide(const std::string& name);
  // A drive side over a folder that is there already.
  size_t AddDriveSideAt(const std::string& folder);
  size_t AddArchiveSide(const std::string& name);
  size_t AddPerItemSide(const std::string& name);
  // A drive side whose storage answers as scripted.
  size_t AddScriptedSide(const std::string& name, ComPtr<CScriptedStorage>& scripted);
  // A side over a storage that has its location already; the session opens here.
  size_t AddSide(ComPtr<ISyncPhysicalSystem> storage, const std::string& root,
                 int32_t layerState = 0);

  std::string Path(size_t side, const std::string& relative) const {
    return sides[side].root + "/" + relative;
  }
  // The item below the parent, the root when none.
  CSlnDoItemSync* Item(const std::string& name, CSlnDoItemSync* parent = nullptr);
  CSlnConcreteItem* Copy(CSlnDoItemSync* item, size_t side);
  // The copy, its state taken from the side's storage now; missing when the
  // storage has no such item.
  CSlnConcreteItem* Described(const std::string& name, size_t side);
  // Every item of the side's folder (`relative` below the root, empty for
  // the root) as its listing finds them, made below `parent`; by name.
  std::map<std::string, CSlnDoItemSync*> DescribeFolder(size_t side, const std::string& relative,
                                                        CSlnDoItemSync* parent);

  // A new operation of the job, not yet started.
  template <class Operation>
  CTTPtr<Operation> New() {
    CTTPtr<Operation> made(CreateObjectByClassKey(Operation::ClassKey()));
    if (made.Peek()) made.Peek()->m_wpThreadContext.Assign(job.Peek()->m_ThreadCriterionPtr.Peek());
    return made;
  }
  // Starts it under the host.
  void Start(CSlnSystemOperation* operation);
  // Starts it and serves the loop until it ends or waits for an answer;
  // true when it ended.
  bool Run(CSlnSystemOperation* operation);
  // The texts the host received at that severity, in order.
  std::vector<std::string> Lines(int32_t severity);

  CTTPtr<CSlnDoAssocSync> job;
  CTTPtr<COperationHost> host;
  CTTPtr<CSlnDoItemSync> rootItem;
  std::vector<ItemSide> sides;

 private:
  ScopedBackgroundOperation m_Workers;
  ScratchFolder m_Scratch;
  int m_nOperations = 0;
};

// Whether the operation stopped for the error rules: waiting for an answer,
// or ended with an error.
bool WentToErrorRules(CSlnSystemOperation* operation);

}  // namespace qv::test
