// A folder in the user's storage of the Tolbrane online backup service (type
// 8, "tbx"): the location's first leg carries the account's login, the legs
// below it name the folders. The service keeps its users apart itself, so no
// lock object is written. The backend also signs users up for the location
// wizards (ISyncStorageRegistration).
#pragma once

#include <string>

#include "net/tolbrane/TolbraneEngine.h"
#include "storage/SyncStorageRegistration.h"
#include "remote/RemoteBackend.h"

namespace qv {

// Shown as "https://<the service's web host>/folders".
class CSyncRootTolbraneSystemPathAttribute final : public CSyncRootCmnSystemPathAttribute {
 public:
  int32_t CreateFullPath() override;
};

class CSyncTolbranePhysicalSystem
    : public CSyncRemoteClientSystem<CTolbraneEngine, CSyncRootTolbraneSystemPathAttribute>,
      public ISyncStorageRegistration {
 public:
  CSyncTolbranePhysicalSystem()
      : CSyncRemoteClientSystem(8, "tbx", "CSyncTolbranePhysicalSystem") {}

  HRESULT QueryInterface(const InterfaceId& iid, void** out) override {
    return CSyncRemoteClientSystem::QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return CSyncRemoteClientSystem::AddRef(); }
  uint32_t Release() override { return CSyncRemoteClientSystem::Release(); }

  // A notice the service gave at the log-in is the session's success status.
  HRESULT OpenSession(ISyncItemCharacteristics** root, ISyncAttribute** information) override;
  // The service removes the folder with everything in it.
  HRESULT DeleteCollection(ISyncPathAttribute* path) override;
  // Not offered by the service.
  HRESULT GetItemCharacteristics(ISyncPathAttribute*, ISyncItemCharacteristics**) override {
    return E_FAIL;
  }

  HRESULT RegistryStorage(ISyncAttributeMap* settings, ISyncAttributeMap** account,
                          ISyncAttribute** error) override;
  HRESULT UnRegistryStorage(ISyncAttributeMap* settings) override;
  HRESULT IsRegistryStorage(ISyncAttributeMap* settings, ISyncAttribute** error) override;

 protected:
  void* FindInterface(const InterfaceId& iid) override;
  HRESULT ConfigureClient(const std::string& server, ISyncAttributeMap* members) override;
  bool StartClient(std::string& serverText) override;
  bool UsesMultiClientLock() const override { return false; }

 private:
  // The client's last error, its text or the user text of the service's code,
  // as a string attribute with the null key.
  HRESULT HandOutClientError(ISyncAttribute** error);
};

}  // namespace qv
