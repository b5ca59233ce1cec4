// The storage backend of a location on the self-hosted storage server (type
// 18): every operation of the storage interface over the server's client and
// a TCP socket of its own. Files travel through local files; no multi-client
// lock is taken. A session whose connection closed or whose replies went out
// of step is dropped, and the next operation connects and logs in anew, once.
#pragma once

#include <string>
#include <vector>

#include "net/corvanel/CorvanelSession.h"
#include "platform/Ipv4Sockets.h"
#include "storage/backend/SyncBackendObject.h"

namespace qv {

// Client settings of this machine, in the backend's session attribute map
// (strings, the idle limit a number of seconds): the IP Dispatcher's host,
// a CA file trusted beside the system's store. Absent there, they are read
// from the machine-wide settings (key "Software\Quelvar\Corvanel").
inline constexpr CID kSessionCorvanelDispatcherHost("CorvanelDispatcherHost");
inline constexpr CID kSessionCorvanelCaFile("CorvanelCAFile");
inline constexpr CID kSessionCorvanelIdleSeconds("CorvanelReceiveIdleSeconds");

class CCorvanelPhysicalSystem final : public CSyncBackendObject<ISyncPhysicalSystem> {
 public:
  HRESULT FinalConstruct();

  HRESULT GetExplicitType(int32_t* type) override;
  HRESULT GetSimilarType(int32_t* family) override;
  HRESULT AddLegToPathDefinition(const char* leg, ISyncAttributeMap* members) override;
  HRESULT OpenSession(ISyncItemCharacteristics** root, ISyncAttribute** information) override;
  HRESULT IsSessionOpened(int32_t* opened) override;
  HRESULT CloseSession(int32_t commit) override;
  HRESULT GetSpecialPath(int32_t kind, ISyncPathAttribute** path) override;
  HRESULT GetPathID(ISyncPathAttribute* path, ISyncAttribute** id) override;
  HRESULT GetHumanReadablePath(ISyncPathAttribute* path, ISyncAttribute** text) override;
  // The changed-items policy (kind 0) asked for last versions what a copy
  // replaces, as on a local drive.
  HRESULT CreateVersionPolicy(int32_t kind, ISyncAttributeMap* settings,
                              ISyncVersionPolicy** policy) override;
  HRESULT ReadItem(ISyncPathAttribute* path, ISyncBuffer* buffer) override;
  HRESULT WriteItem(ISyncPathAttribute* path, ISyncBuffer* buffer) override;
  HRESULT GetItem(ISyncPathAttribute* path, const char* localFile) override;
  HRESULT PutItem(const char* localFile, ISyncPathAttribute* path) override;
  HRESULT CopyItem(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                   ISyncPathAttribute* sourcePath, ISyncItemCharacteristics* sourceCharacteristics,
                   ISyncItemCharacteristics** created) override;
  HRESULT MoveItem(ISyncPathAttribute* from, ISyncPathAttribute* to) override;
  HRESULT CreateCollection(ISyncPhysicalSystem* source, ISyncPathAttribute* path,
                           ISyncItemCharacteristics** created) override;
  HRESULT DeleteItem(ISyncPathAttribute* path, ISyncVersionPolicy* policy) override;
  HRESULT DeleteCollection(ISyncPathAttribute* path) override;
  HRESULT FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                        ISyncItemCharacteristics** item) override;
  HRESULT FindNextItem(SyncFindHandle* handle, ISyncItemCharacteristics** item) override;
  HRESULT FindCloseItem(SyncFindHandle handle) override;
  HRESULT GetItemCharacteristics(ISyncPathAttribute* path,
                                 ISyncItemCharacteristics** item) override;
  HRESULT CreateSynchronizationItem(ISyncPathAttribute* path,
                                    ISyncItemCharacteristics** item) override;
  HRESULT CreatePathAttribute(ISyncAttribute* name, ISyncPathAttribute* parent,
                              ISyncPathAttribute** path) override;

 protected:
  ~CCorvanelPhysicalSystem() override;

 private:
  struct FindContext;

  HRESULT InitializePathFolder();
  // The client's options from the location's members; false after a General Error.
  bool InitializeCorvanelOptions();
  HRESULT GetRootPathCharacteristics(ComPtr<ISyncAttributeMap>& members);
  // Resolves, connects and logs in; the reported failure, or S_OK with the
  // server's message (maybe empty) in `message`.
  HRESULT Connect(std::string& message);
  void Disconnect();
  // The live session for an item operation: after a dropped one, a new login.
  HRESULT Session();
  // A client failure: reported with the label; a broken stream drops the session.
  HRESULT Fail(CorvanelStatus status, const char* label);
  HRESULT EnsureRootFolder();
  HRESULT CreateParentFolder(ISyncPathAttribute* path);
  HRESULT CreateFolderWithParents(const std::string& folder, const char* label);
  HRESULT CreateFullPath(ISyncPathAttribute* path, std::string* text);
  HRESULT CopyExplicitData(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                           ISyncPathAttribute* sourcePath, ISyncItemCharacteristics* sourceItem,
                           ISyncItemCharacteristics** created);
  HRESULT GetDataAndCopy(ISyncPathAttribute* target, ISyncPhysicalSystem* source,
                         ISyncPathAttribute* sourcePath, ISyncItemCharacteristics* sourceItem,
                         ISyncItemCharacteristics** created);
  HRESULT PutAndDescribe(const std::string& local, ISyncPathAttribute* target, uint64_t sourceTime,
                         const char* label, ISyncItemCharacteristics** created);
  HRESULT PutOrFail(const std::string& local, const std::string& remote, const char* label);
  // The upload of what replaces an existing target, whose version is kept.
  HRESULT PutBesideAndReplace(const std::string& local, ISyncPathAttribute* target,
                              const std::string& remote, const char* label);
  HRESULT CreateSyncFileCharacteristics(const char* name, uint64_t size, uint64_t lastWrite,
                                        uint32_t attributes, ISyncPathAttribute* parent,
                                        ISyncPathAttribute* location,
                                        ISyncItemCharacteristics** item);
  // The server's information as characteristics of the item; with a given
  // time that is the last-write time and the server's is the alternative one.
  HRESULT GetItemInfoAndCreateCharacteristicsAndSetAltTime(const std::string& remote,
                                                           ISyncPathAttribute* path,
                                                           const uint64_t* givenTime,
                                                           ISyncItemCharacteristics** item);
  HRESULT InitializeBiasCharacteristic(ISyncItemCharacteristics* item);
  bool IsRoot(ISyncPathAttribute* path) const;

  int32_t m_bOpened = 0;
  int64_t m_nTimeBiasSec = kNoTimeBias;
  int32_t m_bRootFolderMade = 0;
  bool m_bBroken = false;
  std::string m_StrRootPath;
  std::string m_StrHumanReadableRoot;
  ComPtr<ISyncRootPathAttribute> m_spRoot;
  ComPtr<ISyncPathAttribute> m_spMetadataFolder;
  ComPtr<ISyncPathAttribute> m_spMetadataFile;
  ComPtr<ISyncPathAttribute> m_spVersioningFolder;
  ComPtr<ISyncPathAttribute> m_spTempFolder;
  ComPtr<ISyncVersionPolicy> m_spChangePolicy;
  TcpStream m_Socket;  // outlives the session that uses it
  CorvanelSessionPtr m_Session;
  std::string m_StrLastError;
};

}  // namespace qv
