// A storage over another that passes every call of the storage interface on,
// for the test storages that script or watch some of the calls of a real
// one. `Base` is the object's ComObject (or a part over it) that lists
// ISyncPhysicalSystem.
#pragma once

#include <utility>

#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv::test {

// Adds no behaviour or state of its own: the arguments, out pointers and result of a call are
// those of the inner storage, so a failure code comes back unchanged. A test storage derives from
// this and overrides just the calls it scripts or watches. What the inner storage calls on itself
// does not pass through here, so such an override sees only calls made from outside.
template <class Base>
class CForwardingStorage : public Base {
 public:
  // The inner storage must not be null, since the methods below use it without a check.
  explicit CForwardingStorage(ComPtr<ISyncPhysicalSystem> inner) : m_spInner(std::move(inner)) {}

  HRESULT GetExplicitType(int32_t* type) override { return m_spInner->GetExplicitType(type); }
  HRESULT GetSimilarType(int32_t* family) override { return m_spInner->GetSimilarType(family); }
  HRESULT AddLegToPathDefinition(const char* leg, ISyncAttributeMap* members) override {
    return m_spInner->AddLegToPathDefinition(leg, members);
  }
  // The session lives in the inner storage and no flag is kept here, so IsSessionOpened and
  // CloseSession speak of that same session. A derived class that fakes one of the three has to
  // keep the others in step.
  HRESULT OpenSession(ISyncItemCharacteristics** root, ISyncAttribute** information) override {
    return m_spInner->OpenSession(root, information);
  }
  HRESULT IsSessionOpened(int32_t* opened) override { return m_spInner->IsSessionOpened(opened); }
  HRESULT CloseSession(int32_t commit) override { return m_spInner->CloseSession(commit); }
  HRESULT GetSpecialPath(int32_t kind, ISyncPathAttribute** path) override {
    return m_spInner->GetSpecialPath(kind, path);
  }
  HRESULT GetPathID(ISyncPathAttribute* path, ISyncAttribute** id) override {
    return m_spInner->GetPathID(path, id);
  }
  HRESULT GetHumanReadablePath(ISyncPathAttribute* path, ISyncAttribute** text) override {
    return m_spInner->GetHumanReadablePath(path, text);
  }
  // The policy is the inner storage's own object. DeleteItem hands it back as it is, so a derived
  // class that wraps policies must unwrap them there.
  HRESULT CreateVersionPolicy(int32_t kind, ISyncAttributeMap* settings,
                              ISyncVersionPolicy** policy) override {
    return m_spInner->CreateVersionPolicy(kind, settings, policy);
  }
  HRESULT ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer) override {
    return m_spInner->ReadItem(path, buffer);
  }
  HRESULT WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer) override {
    return m_spInner->WriteItem(path, buffer);
  }
  HRESULT GetItem(ISyncPathAttribute* path, const char* local) override {
    return m_spInner->GetItem(path, local);
  }
  HRESULT PutItem(const char* local, ISyncPathAttribute* path) override {
    return m_spInner->PutItem(local, path);
  }
  // The source goes on as given: when it is itself a forwarding storage, the inner one gets the
  // wrapper, and whatever it asks of the source is still watched or scripted there.
  HRESULT CopyItem(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                   ISyncPathAttribute* sourcePath, ISyncItemCharacteristics* characteristics,
                   ISyncItemCharacteristics** created) override {
    return m_spInner->CopyItem(target, source, sourcePath, characteristics, created);
  }
  HRESULT MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) override {
    return m_spInner->MoveItem(from, to);
  }
  HRESULT CreateCollection(ISyncPhysicalSystem* source, ISyncPathAttribute* path,
                           ISyncItemCharacteristics** created) override {
    return m_spInner->CreateCollection(source, path, created);
  }
  HRESULT DeleteItem(ISyncPathAttribute* path, ISyncVersionPolicy* policy) override {
    return m_spInner->DeleteItem(path, policy);
  }
  HRESULT DeleteCollection(ISyncPathAttribute* path) override {
    return m_spInner->DeleteCollection(path);
  }
  // The handle is the inner storage's. A derived class that makes handles of its own has to
  // override FindNextItem and FindCloseItem too, or the inner storage would get a handle it never
  // gave out.
  HRESULT FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                        ISyncItemCharacteristics** item) override {
    return m_spInner->FindFirstItem(folder, handle, item);
  }
  HRESULT FindNextItem(SyncFindHandle* handle, ISyncItemCharacteristics** item) override {
    return m_spInner->FindNextItem(handle, item);
  }
  HRESULT FindCloseItem(SyncFindHandle handle) override { return m_spInner->FindCloseItem(handle); }
  HRESULT GetItemCharacteristics(ISyncPathAttribute* path,
                                 ISyncItemCharacteristics** item) override {
    return m_spInner->GetItemCharacteristics(path, item);
  }
  HRESULT CreateSynchronizationItem(ISyncPathAttribute* path,
                                    ISyncItemCharacteristics** item) override {
    return m_spInner->CreateSynchronizationItem(path, item);
  }
  HRESULT CreatePathAttribute(ISyncAttribute* name, ISyncPathAttribute* parent,
                              ISyncPathAttribute** path) override {
    return m_spInner->CreatePathAttribute(name, parent, path);
  }

 protected:
  // Protected, so that an override can do its own part and then reach the real storage directly.
  ComPtr<ISyncPhysicalSystem> m_spInner;
};

}  // namespace qv::test
