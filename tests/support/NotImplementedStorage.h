// Every slot of the storage interface answering E_NOTIMPL, for test backends
// that implement only the slots a suite calls. `Base` is the object's
// ComObject (or a backend object part) that lists ISyncPhysicalSystem.
#pragma once

#include "storage/SyncPhysicalSystem.h"

namespace qv::test {

// A suite derives from this and overrides the slots it needs; virtual dispatch then reaches those,
// and the rest fail with E_NOTIMPL. Because each slot is marked override, a Base that does not
// list the interface, or a changed signature there, stops the build instead of leaving a slot
// unanswered. Interface queries and reference counts are not handled here, so they stay with Base.
template <class Base>
class CNotImplementedStorage : public Base {
 public:
  HRESULT GetExplicitType(int32_t*) override { return E_NOTIMPL; }
  HRESULT AddLegToPathDefinition(const char*, ISyncAttributeMap*) override { return E_NOTIMPL; }
  HRESULT OpenSession(ISyncItemCharacteristics**, ISyncAttribute**) override { return E_NOTIMPL; }
  // The answer is a failure, not "no": the integer is left unwritten, so a caller must look at the
  // HRESULT before it reads the value.
  HRESULT IsSessionOpened(int32_t*) override { return E_NOTIMPL; }
  HRESULT CloseSession(int32_t) override { return E_NOTIMPL; }
  HRESULT GetSpecialPath(int32_t, ISyncPathAttribute**) override { return E_NOTIMPL; }
  HRESULT GetPathID(ISyncPathAttribute*, ISyncAttribute**) override { return E_NOTIMPL; }
  HRESULT GetHumanReadablePath(ISyncPathAttribute*, ISyncAttribute**) override { return E_NOTIMPL; }
  HRESULT CreateVersionPolicy(int32_t, ISyncAttributeMap*, ISyncVersionPolicy**) override {
    return E_NOTIMPL;
  }
  // No slot here calls another, so a suite that overrides ReadItem and WriteItem still gets
  // E_NOTIMPL from CopyItem and MoveItem.
  HRESULT ReadItem(ISyncPathAttribute*, ISyncBuffer*) override { return E_NOTIMPL; }
  HRESULT WriteItem(ISyncPathAttribute*, ISyncBuffer*) override { return E_NOTIMPL; }
  HRESULT GetItem(ISyncPathAttribute*, const char*) override { return E_NOTIMPL; }
  HRESULT PutItem(const char*, ISyncPathAttribute*) override { return E_NOTIMPL; }
  HRESULT CopyItem(ISyncPathAttribute*, ISyncPhysicalSystem*, ISyncPathAttribute*,
                   ISyncItemCharacteristics*, ISyncItemCharacteristics**) override {
    return E_NOTIMPL;
  }
  HRESULT MoveItem(ISyncPathAttribute*, ISyncPathAttribute*) override { return E_NOTIMPL; }
  HRESULT CreateCollection(ISyncPhysicalSystem*, ISyncPathAttribute*,
                           ISyncItemCharacteristics**) override {
    return E_NOTIMPL;
  }
  HRESULT DeleteItem(ISyncPathAttribute*, ISyncVersionPolicy*) override { return E_NOTIMPL; }
  HRESULT DeleteCollection(ISyncPathAttribute*) override { return E_NOTIMPL; }
  // Neither the handle nor the item is set on this path. A backend that lists a folder overrides
  // the three Find slots together, since the handle made here is what the other two receive.
  HRESULT FindFirstItem(ISyncPathAttribute*, SyncFindHandle*, ISyncItemCharacteristics**) override {
    return E_NOTIMPL;
  }
  HRESULT FindNextItem(SyncFindHandle*, ISyncItemCharacteristics**) override { return E_NOTIMPL; }
  HRESULT FindCloseItem(SyncFindHandle) override { return E_NOTIMPL; }
  HRESULT GetItemCharacteristics(ISyncPathAttribute*, ISyncItemCharacteristics**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateSynchronizationItem(ISyncPathAttribute*, ISyncItemCharacteristics**) override {
    return E_NOTIMPL;
  }
  HRESULT GetSimilarType(int32_t*) override { return E_NOTIMPL; }
  HRESULT CreatePathAttribute(ISyncAttribute*, ISyncPathAttribute*, ISyncPathAttribute**) override {
    return E_NOTIMPL;
  }
};

// The same for a per-item archive layer: its own slots answer E_NOTIMPL too.
template <class Base>
class CNotImplementedArchiveLayer : public CNotImplementedStorage<Base> {
 public:
  // From here on the slots belong to the archive layer, so Base must list that interface as well,
  // or these overrides do not compile.
  HRESULT GetStorageType(int32_t*) override { return E_NOTIMPL; }
  // The system passed in is not kept, so a layer that wraps another one overrides this slot and
  // stores it for its own use.
  HRESULT InitializePhysicalSystem(ISyncPhysicalSystem*) override { return E_NOTIMPL; }
  HRESULT GetAggregatedSystem(ISyncPhysicalSystem**) override { return E_NOTIMPL; }
  HRESULT GetSpecialStorageState(ISyncItemCharacteristics*, int32_t*) override { return E_NOTIMPL; }
  HRESULT SetSpecialStorageState(ISyncItemCharacteristics*, int32_t) override { return E_NOTIMPL; }
  HRESULT ProcessItemForSpecialState(ISyncItemCharacteristics*, ISyncVersionPolicy*,
                                     ISyncItemCharacteristics**) override {
    return E_NOTIMPL;
  }
  HRESULT NeedsStoragePathAttribute(int32_t*) override { return E_NOTIMPL; }
  HRESULT CreateStoragePathAttribute(int32_t, ISyncAttribute*, ISyncPathAttribute*,
                                     ISyncPathAttribute**) override {
    return E_NOTIMPL;
  }
  HRESULT GetStorageHumanReadableName(int32_t, ISyncItemCharacteristics*,
                                      ISyncAttribute**) override {
    return E_NOTIMPL;
  }
};

}  // namespace qv::test
