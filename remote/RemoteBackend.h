// The shared body of the backends that reach a server through one protocol
// client: the session around the client's start, the multi-client lock kept
// before every change, transfers, moves, folders, deletes with their
// versions, copies from a local drive or from any other storage, listings
// and the read-back of what was written. Each backend gives its type, its
// label tag, its client and how the client is set up and started.
#pragma once

#include <cstdint>
#include <string>

#include "attributes/RootPathAttributes.h"
#include "storage/backend/CmnPhysicalSystem.h"
#include "storage/backend/MultiClientLock.h"

namespace qv {

// A location setting of the first leg: the number or text under the key, the
// fallback (or empty) when it is absent. False when the map cannot be read.
bool ReadLocationNumber(ISyncAttributeMap* members, const CID& key, uint64_t fallback,
                        uint64_t& number);
bool ReadLocationText(ISyncAttributeMap* members, const CID& key, std::string& text);
// Whether the first leg's members hold a value under the key.
bool HasLocationMember(ISyncAttributeMap* members, const CID& key);

// The root of a location on a server: path text "/" and the folder legs
// joined by "/", shown as "<scheme>://server/folders".
class CSyncRootServerPathAttribute : public CSyncRootCmnSystemPathAttribute {
 public:
  int32_t CreateFullPath() final;

 protected:
  // `className` names the general errors; `scheme` is the one shown unless
  // ShownScheme says otherwise; a service of one host shows `shownHost`
  // in place of the first leg's name.
  CSyncRootServerPathAttribute(const char* className, const char* scheme,
                               const char* shownHost = nullptr)
      : m_pClassName(className), m_pScheme(scheme), m_pShownHost(shownHost) {}

  // The scheme from the first leg's members (null when it has none); false
  // when they cannot be read.
  virtual bool ShownScheme(ISyncAttributeMap* members, std::string& scheme);

 private:
  const char* m_pClassName;
  const char* m_pScheme;
  const char* m_pShownHost;
};

class CSyncRemotePhysicalSystem : public CSyncCmnPhysicalSystem {
 public:
  HRESULT GetExplicitType(int32_t* type) override;
  HRESULT OpenSession(ISyncItemCharacteristics** root, ISyncAttribute** information) override;
  HRESULT CloseSession(int32_t commit) override;
  // The changed-items policy (kind 0) asked for last versions what CopyItem
  // replaces, as on a local drive.
  HRESULT CreateVersionPolicy(int32_t kind, ISyncAttributeMap* settings,
                              ISyncVersionPolicy** policy) override;
  HRESULT ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer) override;
  HRESULT WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer) override;
  HRESULT GetItem(ISyncPathAttribute* path, const char* localFile) override;
  // The client's download held to the listed size.
  HRESULT GetListedItem(ISyncPathAttribute* path, const char* localFile,
                        uint64_t listedSize) override;
  HRESULT PutItem(const char* localFile, ISyncPathAttribute* path) override;
  HRESULT CopyItem(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                   ISyncPathAttribute* sourcePath, ISyncItemCharacteristics* sourceItem,
                   ISyncItemCharacteristics** created) override;
  HRESULT MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) override;
  HRESULT CreateCollection(ISyncPhysicalSystem* source, ISyncPathAttribute* path,
                           ISyncItemCharacteristics** created) override;
  HRESULT DeleteItem(ISyncPathAttribute* path, ISyncVersionPolicy* policy) override;
  HRESULT DeleteCollection(ISyncPathAttribute* path) override;
  // E_PATH_NOT_FOUND, reported, for a folder the client says is not there.
  HRESULT FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                        ISyncItemCharacteristics** item) override;
  HRESULT FindNextItem(SyncFindHandle* handle, ISyncItemCharacteristics** item) override;
  HRESULT FindCloseItem(SyncFindHandle handle) override;
  // 0x80070003 without a report only when the server said the item is not
  // there; any other failure is the client's error.
  HRESULT GetItemCharacteristics(ISyncPathAttribute* path,
                                 ISyncItemCharacteristics** item) override;

  // The location's server (the first leg's name) and the first leg's members
  // (null when it has none).
  HRESULT GetRootPathCharacteristics(std::string& server, ComPtr<ISyncAttributeMap>& members);

 protected:
  // `tag` begins every label ("dav"); `className` names the general errors.
  CSyncRemotePhysicalSystem(int32_t type, const char* tag, const char* className,
                            FullPathForm form = FullPathForm::Absolute)
      : CSyncCmnPhysicalSystem(form), m_nType(type), m_pTag(tag), m_pClassName(className) {}

  virtual CInternetEngine& Client() = 0;
  // Gives the client the server, the root's path text and the first leg's
  // settings; a failure has been reported.
  virtual HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) = 0;
  // Connects the client; `serverText` gets what the server calls itself.
  virtual bool StartClient(std::string& serverText) = 0;
  // Reports a connection StartClient could not make.
  virtual HRESULT StartFailure() { return ClientError("OpenSession::Start"); }
  // The label of a failed download, after the tag.
  virtual const char* GetItemLabel() const { return "getitem::copyfile_failed"; }
  // False for a service that keeps its users apart itself: no lock object
  // is written there.
  virtual bool UsesMultiClientLock() const { return true; }

  // S_OK for a port a connection can have; any other is refused with the
  // client's error, never cut to 16 bits.
  HRESULT CheckPort(uint64_t port);
  // 0x8007003B with the client's last error text and "<tag>::<what>"; a
  // coded error of the service is reported by its code and key.
  HRESULT ClientError(const char* what);
  // "General Error: 20-0-3:<class>::<operation>:<line>".
  HRESULT GeneralError(const char* operation, int line);
  // "<tag>::<what>".
  std::string Label(const char* what) const;
  // Before a change: true when it may go on, else `result` is the answer.
  bool Prolong(HRESULT& result);
  // The characteristics of the item just written, its listing time judged
  // against the reference time.
  HRESULT ReadBack(const std::string& remote, ISyncPathAttribute* path, uint64_t referenceTime,
                   ISyncItemCharacteristics** item);

  MultiClientLockData m_Lock;
  ComPtr<ISyncVersionPolicy> m_spChangePolicy;

 private:
  HRESULT DeleteFileOrFolder(ISyncPathAttribute* path, ISyncVersionPolicy* policy);
  HRESULT CopyExplicitData(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                           ISyncPathAttribute* sourcePath, ISyncItemCharacteristics* sourceItem,
                           ISyncItemCharacteristics** created);
  HRESULT GetDataAndCopy(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                         ISyncPathAttribute* sourcePath, ISyncItemCharacteristics* sourceItem,
                         ISyncItemCharacteristics** created);
  // Versions an existing target, uploads the local file and reads it back.
  HRESULT UploadAndReadBack(const std::string& local, ISyncPathAttribute* target,
                            ISyncItemCharacteristics* sourceItem,
                            ISyncItemCharacteristics** created);

  int32_t m_nType;
  const char* m_pTag;
  const char* m_pClassName;
};

// A remote backend over one client of type `Engine` whose locations have
// roots of type `Root`, on `Base` (CSyncRemotePhysicalSystem or a kind of it).
template <class Engine, class Root, class Base = CSyncRemotePhysicalSystem>
class CSyncRemoteClientSystem : public Base {
 public:
  Engine m_Client;

 protected:
  using Base::Base;

  CInternetEngine& Client() override { return m_Client; }
  HRESULT CreateRootPathAttribute(ComPtr<ISyncRootPathAttribute>& root) override {
    root = ComPtr<ISyncRootPathAttribute>(NewComObject<Root>());
    return root ? S_OK : E_OUTOFMEMORY;
  }
};

}  // namespace qv
