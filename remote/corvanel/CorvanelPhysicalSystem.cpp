/*
 * Keeps one login to the storage server alive for the item operations and turns path objects into
 * the server's text paths. OpenSession works out the root texts, the special paths and the time
 * bias, then Connect creates a client session, sets its options, resolves the address, opens the
 * socket and logs in. An item operation first calls Session and hands a client failure to Fail,
 * which may mark the connection broken; the next Session call then connects again. Whether the
 * session is open and whether the connection works are separate states, so a lost connection does
 * not close the session.
 */
#include "remote/corvanel/CorvanelPhysicalSystem.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/CmnPathAttributes.h"
#include "attributes/PathHelpers.h"
#include "attributes/StorageDescriptors.h"
#include "net/corvanel/CorvanelFiles.h"
#include "platform/Registry.h"
#include "platform/TimeZone.h"
#include "storage/BackendFolders.h"
#include "storage/backend/BackendFactory.h"
#include "storage/local/VersionPolicies.h"
#include "remote/corvanel/CorvanelRootPath.h"

#define QV_CV_ERROR(operation) QV_STORAGE_GENERAL_ERROR("CCorvanelPhysicalSystem::" operation)

namespace qv {

QV_REGISTER_BACKEND(storages::kCorvanel, CCorvanelPhysicalSystem);

using namespace corvanel;

namespace {

// The HRESULT of a socket error.
HRESULT SocketError(int error) {
  // The low 16 bits of the error go under the Win32 facility: 10061 is 0x274D and becomes
  // 0x8007274D. Zero would become a failure too, so callers test for it first.
  return static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFF));
}

// A string member, or none when the member is absent; false for a member of
// another kind or a failing map.
bool StringMember(ISyncAttributeMap* map, const char* name, std::optional<std::string>& text) {
  ComPtr<ISyncStringAttribute> value;
  if (Failed(GetAttributeFromMap(map, CID(name), value))) return false;
  // Cleared first, so an absent member leaves no old value behind; a present but empty string
  // still counts as a value.
  text.reset();
  if (!value) return true;
  std::string read;
  if (Failed(GetStringAttributeText(value.Get(), read))) return false;
  text = std::move(read);
  return true;
}

bool NumberMember(ISyncAttributeMap* map, const char* name, std::optional<uint64_t>& number) {
  ComPtr<ISyncNumberAttribute> value;
  if (Failed(GetAttributeFromMap(map, CID(name), value))) return false;
  number.reset();
  if (!value) return true;
  uint64_t read = 0;
  if (Failed(value->Get(&read))) return false;
  number = read;
  return true;
}

// The machine-wide settings of every storage-server location, set by the
// administrator: "DispatcherHost" and "CAFile" (texts), "ReceiveIdleSeconds"
// (a number). A value of the backend's session goes before them.
constexpr std::string_view kMachineSettingsKey = "Software\\Quelvar\\Corvanel";

void MachineText(const char* name, std::optional<std::string>& text) {
  RegKey key;
  std::string read;
  // The registry is opened only when the session gave no value; an empty text from the session is
  // a value and keeps the registry out. A missing key or entry leaves the setting absent.
  if (!text && key.Open(RegHive::LocalMachine, kMachineSettingsKey, RegOpenMode::Read) == kRegOk &&
      key.QueryString(name, read) == kRegOk)
    text = std::move(read);
}

void MachineNumber(const char* name, std::optional<uint64_t>& number) {
  RegKey key;
  uint32_t read = 0;
  if (!number && key.Open(RegHive::LocalMachine, kMachineSettingsKey, RegOpenMode::Read) == kRegOk &&
      key.QueryDword(name, read) == kRegOk)
    number = read;
}

}  // namespace

CCorvanelPhysicalSystem::~CCorvanelPhysicalSystem() { Disconnect(); }

HRESULT CCorvanelPhysicalSystem::FinalConstruct() {
  return CSyncRootCorvanelSystemPathAttribute::CreateInstance(m_spRoot.Out());
}

bool CCorvanelPhysicalSystem::IsRoot(ISyncPathAttribute* path) const {
  return IsSamePathObject(path, m_spRoot.Get());
}

HRESULT CCorvanelPhysicalSystem::GetExplicitType(int32_t* type) {
  if (!type) return QV_CV_ERROR("GetExplicitType");
  *type = storages::kCorvanel.type;
  return S_OK;
}

HRESULT CCorvanelPhysicalSystem::GetSimilarType(int32_t* family) {
  if (!family) return QV_CV_ERROR("GetSimilarType");
  *family = 0;
  return S_OK;
}

HRESULT CCorvanelPhysicalSystem::AddLegToPathDefinition(const char* leg,
                                                        ISyncAttributeMap* members) {
  if (!leg || !m_spRoot) return QV_CV_ERROR("AddLegToPathDefinition");
  return m_spRoot->AddLeg(leg, members);
}

HRESULT CCorvanelPhysicalSystem::IsSessionOpened(int32_t* opened) {
  if (!opened) return QV_CV_ERROR("IsSessionOpened");
  *opened = m_bOpened;
  return S_OK;
}

HRESULT CCorvanelPhysicalSystem::InitializePathFolder() {
  if (!m_spRoot) return QV_CV_ERROR("InitializePathFolder");
  // Connect comes through here again on each new login, so the paths of an earlier run are
  // released before Out() fills the pointers.
  m_spMetadataFolder.Reset();
  m_spMetadataFile.Reset();
  m_spVersioningFolder.Reset();
  m_spTempFolder.Reset();
  const char* root = nullptr;
  const char* readable = nullptr;
  ISyncPathAttribute* rootPath = m_spRoot.Get();
  if (Failed(GetNameFromPath(rootPath, &root)) ||
      Failed(GetHumanReadableNameFromPath(rootPath, &readable)))
    return E_FAIL;
  m_StrRootPath = root;
  m_StrHumanReadableRoot = readable;
  // Indexed by the MetadataPath value that failed, so the labels must keep the order of that enum;
  // index 0 is a filler, as None never reaches the lookup.
  static constexpr const char* kFailed[] = {"", "cv::path::m", "cv::path::mt", "cv::path::v",
                                            "cv::path::tmp"};
  if (const MetadataPath failed =
          AddMetadataPaths(rootPath, false, m_spMetadataFolder.Out(), m_spMetadataFile.Out(),
                           m_spVersioningFolder.Out(), m_spTempFolder.Out());
      failed != MetadataPath::None)
    return ReportSyncError(E_FAIL, nullptr, kFailed[static_cast<int>(failed)]);
  return S_OK;
}

// Takes the members of the root's first leg, where the connection settings lie. A null position
// means that there is no leg, and so nothing to connect with.
HRESULT CCorvanelPhysicalSystem::GetRootPathCharacteristics(ComPtr<ISyncAttributeMap>& members) {
  SyncPosition position = nullptr;
  if (Failed(m_spRoot->GetHeadPosition(&position)) || !position)
    return ReportSyncError(E_FAIL, nullptr, "cv::path::head");
  ComPtr<ISyncAttribute> name;
  if (Failed(m_spRoot->GetNext(&position, name.Out(), members.Out())) || !members)
    return ReportSyncError(E_FAIL, nullptr, "cv::path::attr");
  return S_OK;
}

bool CCorvanelPhysicalSystem::InitializeCorvanelOptions() {
  ComPtr<ISyncAttributeMap> members;
  if (Failed(InitializePathFolder()) || Failed(GetRootPathCharacteristics(members))) return false;
  CorvanelSession* session = m_Session.get();
  ISyncAttributeMap* map = members.Get();
  auto setText = [&](const char* option, const std::optional<std::string>& text) {
    if (text) CorvanelSetOptionString(session, option, text->c_str());
  };
  std::optional<uint64_t> method, port, security;
  std::optional<std::string> host, name, password, login, loginPassword;
  if (!NumberMember(map, "LocationMethod", method) || !method) {
    QV_CV_ERROR("InitializeCorvanelOptions");
    return false;
  }
  // Nonzero goes through the IP Dispatcher and needs a name and password for it; zero needs a host
  // and a port. Members of the other way are not looked at.
  if (*method != 0) {
    if (!StringMember(map, "MSName", name) || !StringMember(map, "MSPassword", password) || !name ||
        !password) {
      QV_CV_ERROR("InitializeCorvanelOptions");
      return false;
    }
    setText("IPDispatcherID", name);
    setText("IPDispatcherPasswd", password);
  } else {
    if (!StringMember(map, "HostName", host) || !NumberMember(map, "PortNumber", port) || !host ||
        !port) {
      QV_CV_ERROR("InitializeCorvanelOptions");
      return false;
    }
    setText("HostName", host);
    CorvanelSetOptionInt(session, "Port", *port);
  }
  if (!NumberMember(map, "SecurityMode", security) || !security ||
      !StringMember(map, "LoginName", login) || !login) {
    QV_CV_ERROR("InitializeCorvanelOptions");
    return false;
  }
  // 1 never and 2 required go as they are; anything else means "otherwise".
  CorvanelSetOptionInt(session, "SSL", *security == 1 || *security == 2 ? *security : 3);
  // An empty login name is accepted: then neither user nor password is set and the Password member
  // is not read. With a login name the Password member must exist, though it may be empty.
  if (!login->empty()) {
    if (!StringMember(map, "Password", loginPassword) || !loginPassword) {
      QV_CV_ERROR("InitializeCorvanelOptions");
      return false;
    }
    setText("User", login);
    if (!loginPassword->empty()) setText("Password", loginPassword);
  }
  // This machine's settings for every location.
  std::optional<std::string> dispatcherHost, caFile;
  std::optional<uint64_t> idle;
  // Read from the backend's own map, not from the leg. An absent member is fine, but one of the
  // wrong kind fails the whole connect instead of falling back to the registry.
  if (!StringMember(this, "CorvanelDispatcherHost", dispatcherHost) ||
      !StringMember(this, "CorvanelCAFile", caFile) ||
      !NumberMember(this, "CorvanelReceiveIdleSeconds", idle)) {
    QV_CV_ERROR("InitializeCorvanelOptions");
    return false;
  }
  MachineText("DispatcherHost", dispatcherHost);
  MachineText("CAFile", caFile);
  MachineNumber("ReceiveIdleSeconds", idle);
  setText("DispatcherHost", dispatcherHost);
  setText("CAFile", caFile);
  // Zero sets no option, yet it still hides the registry: with 0 in the session and 30 in the
  // registry, the 30 is not read and the client keeps its own value.
  if (idle && *idle) CorvanelSetOptionInt(session, "ReceiveIdleSeconds", *idle);
  return true;
}

HRESULT CCorvanelPhysicalSystem::Connect(std::string& message) {
  // Serves both the first login and a later one, so the remains of an earlier connection go first.
  // Each failure below leaves m_Session null, which Session reads as a need to connect.
  Disconnect();
  m_StrLastError.clear();
  CorvanelSession* made = nullptr;
  if (CorvanelCreateSession(&made) != kSuccess)
    return ReportSyncError(E_FAIL, nullptr, "cv::createctx");
  m_Session.reset(made);
  if (!InitializeCorvanelOptions()) {
    Disconnect();
    return ReportSyncError(E_FAIL, nullptr, "cv::initopt");
  }
  CorvanelResolveRequest request;
  // Log lines are the client's fixed texts: no login or password is in them.
  request.log = [this](int, std::string_view line) {
    // Keeps only the latest line, without its line end: in "abc" plus CR LF the last other
    // character is at 2, so 3 characters stay. A line of line ends alone gives npos, and npos + 1
    // is 0, so the text becomes empty.
    m_StrLastError.assign(line.substr(0, line.find_last_not_of("\r\n") + 1));
  };
  if (const CorvanelStatus resolved = CorvanelResolveServer(m_Session.get(), &request);
      resolved != kSuccess) {
    const std::string text = m_StrLastError.empty() ? CorvanelStatusText(resolved) : m_StrLastError;
    Disconnect();
    return ReportSyncError(E_FAIL, text.c_str(), "cv::init");
  }
  if (const int error = m_Socket.Open(); error != 0) {
    Disconnect();
    return ReportSyncError(SocketError(error), nullptr, "cv::socket");
  }
  if (const int error = m_Socket.Connect(request.address, request.port); error != 0) {
    Disconnect();
    return ReportSyncError(SocketError(error), nullptr, "cv::connect");
  }
  std::string text;
  if (const CorvanelStatus status = CorvanelLogin(m_Socket, m_Session.get(), &text);
      status != kSuccess) {
    // The first text found wins: the login's own, then the last log line, then the status text.
    if (text.empty()) text = m_StrLastError.empty() ? CorvanelStatusText(status) : m_StrLastError;
    Disconnect();
    return ReportSyncError(E_FAIL, text.c_str(), "cv::connect");
  }
  m_bBroken = false;
  message = std::move(text);
  return S_OK;
}

void CCorvanelPhysicalSystem::Disconnect() {
  // The session goes before the socket it works over. m_bOpened is left alone, so a drop in the
  // middle of a session leads to a new login and not to a closed session.
  m_Session.reset();
  m_Socket.Close();
}

HRESULT CCorvanelPhysicalSystem::OpenSession(ISyncItemCharacteristics** root,
                                             ISyncAttribute** information) {
  if (m_bOpened) return S_OK;
  m_StrLastError.clear();
  if (Failed(InitializePathFolder())) return E_FAIL;
  int32_t bias = 0;
  if (const HRESULT zone = CurrentTimeZoneBiasSeconds(bias); Failed(zone))
    return ReportSyncError(E_FAIL, nullptr, "cv::init_lft");
  // Must be set before the root item is created, as InitializeBiasCharacteristic hands it to each
  // new item.
  m_nTimeBiasSec = bias;
  ComPtr<ISyncItemCharacteristics> rootItem;
  // The root item is named after the last leg: in "/data/files" the last slash is at 5, so the
  // name is "files". Without a slash rfind gives npos, npos + 1 is 0 and the whole text is the
  // name.
  const std::string_view base(m_StrRootPath);
  if (Failed(CreateSyncFileCharacteristics(std::string(base.substr(base.rfind('/') + 1)).c_str(), 0,
                                           0, kFileAttributeDirectory, nullptr, m_spRoot.Get(),
                                           rootItem.Out())))
    return ReportSyncError(E_FAIL, nullptr, "cv::initroot");
  std::string message;
  if (const HRESULT connected = Connect(message); Failed(connected)) return connected;
  // Set only after the login, so a failed open leaves the backend closed and can be repeated.
  m_bOpened = 1;
  if (root) *root = rootItem.Detach();
  if (information) *information = nullptr;
  if (message.empty()) return S_OK;
  return ReportSyncSystemStatus(0, message.c_str(), NullCID);
}

HRESULT CCorvanelPhysicalSystem::CloseSession(int32_t commit) {
  if (!m_bOpened) return S_OK;
  Disconnect();
  m_bOpened = 0;
  return S_OK;
}

HRESULT CCorvanelPhysicalSystem::Session() {
  if (!m_bOpened) return QV_CV_ERROR("Session");
  // There are two signs of a dead connection: a stream marked by Fail, or no client session after
  // a reconnect that failed. Each call makes one attempt, and the server's login message is
  // dropped.
  if (!m_bBroken && m_Session) return S_OK;
  std::string message;
  return Connect(message);
}

// Statuses outside the list below leave the connection in use. The failure is reported as E_FAIL
// whatever the status, so callers that must tell cases apart look at the status before calling.
HRESULT CCorvanelPhysicalSystem::Fail(CorvanelStatus status, const char* label) {
  // The rest of a stream that closed, went out of step or stopped halfway is
  // lost: the next operation starts on a new connection.
  if (status == kClosed || status == kIntegrityViolation || status == kProtocolError ||
      status == kGoesOn || status == kStopped)
    m_bBroken = true;
  std::string text = CorvanelStatusText(status);
  if (status == kClosed && !m_StrLastError.empty()) text = m_StrLastError;
  return ReportSyncError(E_FAIL, text.c_str(), label);
}

HRESULT CCorvanelPhysicalSystem::GetSpecialPath(int32_t kind, ISyncPathAttribute** path) {
  if (!path) return QV_CV_ERROR("GetSpecialPath");
  if (!CopySpecialPath(kind,
                       {m_spRoot.Get(), m_spMetadataFolder.Get(), m_spMetadataFile.Get(),
                        m_spVersioningFolder.Get(), m_spTempFolder.Get()},
                       path))
    return QV_CV_ERROR("GetSpecialPath");
  return S_OK;
}

HRESULT CCorvanelPhysicalSystem::CreateFullPath(ISyncPathAttribute* path, std::string* text) {
  if (!path || !text) return QV_CV_ERROR("CreateFullPath");
  // The root has no part below the base, so its text is taken as it is; m_StrRootPath is empty
  // before the first InitializePathFolder.
  if (IsRoot(path)) {
    *text = m_StrRootPath;
    return S_OK;
  }
  if (!FullPathBelowBase(m_StrRootPath, path, *text)) return QV_CV_ERROR("CreateFullPath");
  return S_OK;
}

HRESULT CCorvanelPhysicalSystem::GetPathID(ISyncPathAttribute* path, ISyncAttribute** id) {
  if (!path || !id) return QV_CV_ERROR("GetPathID");
  std::string text;
  // The ID is the full remote path, so two path objects with the same text get the same ID; no
  // connection is needed.
  if (const HRESULT built = CreateFullPath(path, &text); Failed(built)) return built;
  ComPtr<ISyncAttribute> value;
  if (Failed(MakeStringAttribute(NullCID, text.c_str(), value))) return QV_CV_ERROR("GetPathID");
  *id = value.Detach();
  return S_OK;
}

HRESULT CCorvanelPhysicalSystem::GetHumanReadablePath(ISyncPathAttribute* path,
                                                      ISyncAttribute** text) {
  if (!path || !text) return QV_CV_ERROR("GetHumanReadablePath");
  if (IsRoot(path)) {
    if (Failed(m_spRoot->GetHumanReadableName(text)) || !*text)
      return QV_CV_ERROR("GetHumanReadablePath");
    return S_OK;
  }
  ComPtr<ISyncAttribute> value;
  if (!MakeHumanReadablePathBelowBase(m_StrHumanReadableRoot, path, value))
    return QV_CV_ERROR("GetHumanReadablePath");
  *text = value.Detach();
  return S_OK;
}

HRESULT CCorvanelPhysicalSystem::CreateVersionPolicy(int32_t kind, ISyncAttributeMap* settings,
                                                     ISyncVersionPolicy** policy) {
  const HRESULT made = InitializeVersionPolicy(this, settings, policy);
  if (Succeeded(made) && kind == 0 && policy) m_spChangePolicy = ComPtr(*policy);
  return made;
}

// Gives an item with a place and a time bias but without setting name, size or times, unlike
// CreateSyncFileCharacteristics; the server is not asked.
HRESULT CCorvanelPhysicalSystem::CreateSynchronizationItem(ISyncPathAttribute* path,
                                                           ISyncItemCharacteristics** item) {
  if (!path || !item) return QV_CV_ERROR("CreateSynchronizationItem");
  CSyncFileSystemItemCharacteristics* made = nullptr;
  if (Failed(CSyncFileSystemItemCharacteristics::CreateInstance(&made)))
    return QV_CV_ERROR("CreateSynchronizationItem");
  ComPtr<CSyncFileSystemItemCharacteristics> created(made);
  created->SetFoldNameCase(false);
  created->SetLocation(path);
  if (const HRESULT biased = InitializeBiasCharacteristic(created.Get()); Failed(biased))
    return biased;
  *item = created.Detach();
  return S_OK;
}

HRESULT CCorvanelPhysicalSystem::CreatePathAttribute(ISyncAttribute* name,
                                                     ISyncPathAttribute* parent,
                                                     ISyncPathAttribute** path) {
  if (!path) return QV_CV_ERROR("CreatePathAttribute");
  ISyncPathAttribute* under = parent ? parent : m_spRoot.Get();
  if (!name || !under || !CreateChildPathAttribute(under, name, path, false))
    return ReportSyncError(E_FAIL, nullptr, "cv::CreatePathAttributeImpl");
  return S_OK;
}

HRESULT CCorvanelPhysicalSystem::InitializeBiasCharacteristic(ISyncItemCharacteristics* item) {
  if (!item) return QV_CV_ERROR("InitializeBiasCharacteristic");
  // This is the value from before the first OpenSession: the item then goes without a bias, and
  // that is no error.
  if (m_nTimeBiasSec == kNoTimeBias) return S_OK;
  if (Failed(InitializeBiasFileTime(item, &m_nTimeBiasSec)))
    return QV_CV_ERROR("InitializeBiasCharacteristic");
  return S_OK;
}

}  // namespace qv
