/*
 * Talks to the backup service in small XML messages and leaves file contents to the S3 engine it
 * derives from. Opening a session logs in, which yields the user, session and storage IDs, and
 * then starts the S3 side on the bucket the storage ID selects. Downloads, uploads and listings
 * first map their path below the user's folder; the other item calls go to the service as messages
 * carrying both IDs. Each message passes through SendServiceMessage, and CheckServiceReply turns
 * the reply into the shared error record.
 */
#include "net/tolbrane/TolbraneEngine.h"

#include <sys/stat.h>

#include "framework/core/Globals.h"
#include "net/ReplyDates.h"
#include "platform/FindData.h"

namespace qv {
namespace {

constexpr size_t kUserIdLength = 36;

struct ErrorRow {
  uint32_t code;
  std::string_view key;  // empty: the null key
};

constexpr ErrorRow kServiceErrors[] = {
    {0, ""},
    {256, "TBX_AccessDenied"},
    {257, "TBX_InvalidLoginString"},
    {258, "TBX_LoginAlreadyExists"},
    {259, "TBX_InvalidAuthentification"},
    {260, "TBX_InvalidUid"},
    {261, "TBX_InvalidSid"},
    {262, "TBX_InvalidOid"},
    {263, ""},
    {264, ""},
    {265, "TBX_FileSystemBlocked"},
    {512, "TBX_InvalidVersion"},
    {513, "TBX_StorageOverflow"},
    {514, ""},
    {515, "TBX_LoginCountOverflow"},
    {516, "TBX_PaymentExpired"},
    {517, ""},
    {518, ""},
    {519, ""},
    {520, ""},
    {521, ""},
    {522, ""},
    {523, "TBX_TooMuchScans"},
    {524, "TBX_TooMuchUploadBytes"},
    {525, "TBX_TooMuchDownloadBytes"},
};

}  // namespace

std::string TolbraneMessage::Document() const {
  // Every text is escaped, the login and password included: a "<" in a
  // password would otherwise end its element.
  std::string document = "<m s=\"" + XmlEscapedText(name) + "\"><d>";
  // Field names go in unescaped, so they must be valid element names; only their texts may be
  // arbitrary.
  for (const auto& [field, text] : fields)
    document += "<" + field + ">" + XmlEscapedText(text) + "</" + field + ">";
  return document + "</d></m>";
}

// The two kinds of "no message" differ: 263 is listed with an empty key and gives the null key,
// while 300 is not listed and gives nullopt, which SetServiceError reports as text.
std::optional<CID> TolbraneErrorKey(uint32_t code) {
  for (const ErrorRow& row : kServiceErrors)
    if (row.code == code) return row.key.empty() ? CID() : CID(row.key);
  return std::nullopt;
}

// In a destructor the call runs this class's own version, not an override further down. After an
// explicit close the service connection is gone, so no second CloseSession is sent.
CTolbraneEngine::~CTolbraneEngine() { CloseInternetSession(); }

bool CTolbraneEngine::SetParameters(const std::string& login, const std::string& password) {
  if (login.empty() || password.empty()) {
    SetErrorText("box::username_or_password_is_empty");
    return false;
  }
  m_strLogin = login;
  m_strPassword = password;
  // The host is copied here, so settings given later through SetServiceSettings do not change it
  // until the next SetParameters.
  m_strServiceHost = m_Settings.serviceHost;
  return true;
}

TolbraneMessage CTolbraneEngine::SessionMessage(
    std::string name, std::vector<std::pair<std::string, std::string>> fields) const {
  // The IDs are taken at the time of the call, so a message must be built after Login has filled
  // them.
  fields.insert(fields.begin(), {{"u", m_strUserId}, {"s", m_strSessionId}});
  return TolbraneMessage{std::move(name), std::move(fields)};
}

bool CTolbraneEngine::SendServiceMessage(const TolbraneMessage& message, ISyncBuffer* reply) {
  if (!m_pServiceConnection) {
    // The base's version is named on purpose: this class's OpenInternetSession logs in, and Login
    // comes back here, which would recurse without end.
    if (!m_pSession && !CHttpEngine::OpenInternetSession()) return false;
    if (m_strServiceHost.empty()) m_strServiceHost = m_Settings.serviceHost;
    auto connection = std::make_unique<HttpConnection>(*m_pSession);
    HttpFailure failure;
    if (!connection->Open(HttpServer{true, m_strServiceHost, 443, "", ""}, failure)) {
      SetErrorFromException(failure);
      return false;
    }
    connection->SetIdleLimit(HttpConnection::DefaultIdleLimit());
    // Stored only once it is open, so a failed attempt leaves the pointer null and the next
    // message tries again.
    m_pServiceConnection = std::move(connection);
  }
  const auto request = m_pServiceConnection->OpenRequest("POST", std::string(kServicePath));
  if (!request) return false;
  const std::string body = message.Document();
  InternetFileWrite(*request, body.data(), body.size());
  std::string bytes;
  HttpFailure failure;
  const bool sent = request->Send(CollectReply(bytes, m_nReplyLimit), failure);
  // Cleared before the result is looked at, so that a failed transfer is not taken by
  // IsNotFoundFailure for the service's refusal of an earlier message.
  m_bServiceRefused = false;
  if (!sent) {
    RecordSendFailure(failure);
    return false;
  }
  // The service always announces its reply's length; one without it is no
  // reply of the service.
  const std::optional<std::string> length = request->Header("Content-Length");
  if (!length) return false;
  // This can only shorten the reply: 120 bytes under an announced 100 become 100, while 80 stay
  // 80.
  bytes.resize(std::min<size_t>(bytes.size(), std::strtoull(length->c_str(), nullptr, 10)));
  // The buffer gets the bytes before they are judged, so it may hold a refusal; only a true result
  // says that it holds an "ok" reply.
  if (reply && !bytes.empty()) reply->AddBlockAtTail(bytes.data(), bytes.size(), 1, 0);
  return CheckServiceReply(bytes);
}

bool CTolbraneEngine::CheckServiceReply(std::string_view bytes) {
  // The record starts as failed and only "ok" clears it, so each other way out leaves the error
  // set.
  m_bError = 1;
  m_bServiceRefused = false;
  CXmlReply reader;
  std::string status;
  if (!reader.Load(bytes) || !reader.GetRootAttribute("s", status) || status.empty()) {
    SetErrorText(kUnrecognizedReply);
    return false;
  }
  if (status == "ok") {
    m_bError = 0;
    return true;
  }
  std::string text;
  // The service's own wording in "e" wins over a code in "c". Only these two count as a refusal; a
  // reply with neither is unrecognized and must not look like a missing item.
  if (reader.GetChildText("d", "e", text) && !text.empty()) {
    m_bServiceRefused = true;
    SetErrorText(text);
  } else if (reader.GetChildText("d", "c", text) && !text.empty()) {
    m_bServiceRefused = true;
    SetServiceError(text);
  } else {
    SetErrorText(kUnrecognizedReply);
  }
  return false;
}

void CTolbraneEngine::SetServiceError(const std::string& code) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(code.c_str(), &end, 10);
  // The whole text must be a number: "513" finds its key, while "513x" or an empty text goes out
  // as an unlocalized error.
  const std::optional<CID> key = end && *end == '\0' && !code.empty()
                                     ? TolbraneErrorKey(static_cast<uint32_t>(value))
                                     : std::nullopt;
  if (!key) {
    SetErrorText("The error was not localized: " + code);
    return;
  }
  SetErrorCode(static_cast<uint32_t>(value), *key);
}

bool CTolbraneEngine::Ask(const TolbraneMessage& message, const char* bufferError,
                          CXmlReply& reader) {
  ComPtr<ISyncBuffer> buffer;
  if (Failed(CreateSyncBuffer(buffer))) {
    SetErrorText(bufferError);
    return false;
  }
  if (!SendServiceMessage(message, buffer.Get())) return false;
  const SyncByteArray bytes = SyncBufferToByteArray(buffer.Get());
  // The result of Load needs no check: CheckServiceReply has already parsed these same bytes and
  // found "ok" in them.
  reader.Load(bytes ? bytes.View() : std::string_view());
  return true;
}

bool CTolbraneEngine::Login() {
  CXmlReply reader;
  if (!Ask({"OpenSession",
            {{"lg", m_strLogin}, {"ps", m_strPassword}, {"v", std::string(kProtocolVersion)}}},
           "box::Login::CreateSyncBuffer", reader))
    return false;
  // Emptied first, so that no ID of an earlier session remains when this reply lacks its element.
  m_strUserId.clear();
  m_strSessionId.clear();
  m_strStorageId.clear();
  std::string information;
  reader.GetChildText("d", "u", m_strUserId);
  reader.GetChildText("d", "s", m_strSessionId);
  reader.GetChildText("d", "si", m_strStorageId);
  reader.GetChildText("d", "i", information);
  // A notice of the service: the session is open all the same.
  if (!information.empty()) SetServiceError(information);
  // The storage ID is not required here; SelectStorage rejects a missing one together with unknown
  // values.
  return !m_strUserId.empty() && !m_strSessionId.empty();
}

bool CTolbraneEngine::SelectStorage() {
  if (m_strStorageId != "0" && m_strStorageId != "1") {
    SetErrorText("box::incorrect_aws_storage_id");
    return false;
  }
  const TolbraneSettings::Storage& storage = m_Settings.storages[m_strStorageId == "0" ? 0 : 1];
  // A login's notice stays in the error record across the storage's start.
  const int32_t error = m_bError, errorText = m_bErrorText;
  const uint32_t code = m_dwErrorCode;
  const CID key = m_ErrorKey;
  // The base must be named, as this class's own SetParameters hides the one of CS3Engine.
  if (!CS3Engine::SetParameters("", storage.accessKeyId, "", storage.bucket, "", 1, false, false,
                                false) ||
      !Start())
    return false;
  // Only a notice held as a code is put back. One held as text is left out, because the text
  // itself is not among the values saved above.
  if (error && !errorText) {
    m_bError = error;
    m_bErrorText = errorText;
    m_dwErrorCode = code;
    m_ErrorKey = key;
  }
  return true;
}

// The order matters: SelectStorage needs the storage ID that Login reads from the reply.
bool CTolbraneEngine::OpenInternetSession() { return Login() && SelectStorage(); }

bool CTolbraneEngine::CloseInternetSession() {
  // The message needs the connection, so it goes out before anything is closed. Its result is
  // ignored: the local side closes even when the service cannot be reached.
  if (m_pServiceConnection)
    SendServiceMessage({"CloseSession", {{"u", m_strUserId}, {"s", m_strSessionId}}}, nullptr);
  CHttpEngine::CloseInternetSession();
  m_pServiceConnection.reset();
  return true;
}

// Three messages in a fixed order: SetEmail needs the IDs that the login brings. A false from this
// last step comes after the account has been created, so it does not mean that the login name is
// still free.
bool CTolbraneEngine::CreateAccount(const std::string& login, const std::string& password,
                                    const std::string& email) {
  if (!SendServiceMessage(
          {"CreateAccount",
           {{"lg", login}, {"ps", password}, {"ref", CThreadGlobals::Instance().ProductTitle()}}},
          nullptr))
    return false;
  if (!SetParameters(login, password) || !Login()) return false;
  return SendServiceMessage(
      {"SetEmail", {{"m", email}, {"ps", password}, {"s", m_strSessionId}, {"u", m_strUserId}}},
      nullptr);
}

bool CTolbraneEngine::IsUserExist(const std::string& login) {
  CXmlReply reader;
  if (!Ask({"AccountExists", {{"lg", login}}}, "box::IsUserExist::CreateSyncBuffer", reader))
    return false;
  std::string text;
  // The answer is the text of "d" itself, as in `<m s="ok"><d>true</d></m>`, not of an element
  // below it. False also stands for a question that failed, so it does not prove that the login is
  // unknown.
  return reader.GetChildText("m", "d", text) && text == "true";
}

// With the user ID "ab12", both "/docs/a" and "docs/a" become "/ab12/docs/a", and "/ab12/docs/a"
// stays as it is. The two arguments must be different strings, as mapped is emptied before path is
// read.
bool CTolbraneEngine::MapToUserPath(const std::string& path, std::string& mapped) const {
  mapped.clear();
  if (m_strUserId.empty()) return false;
  // The length test keeps the last index in range, and the slash after the ID must be there:
  // "/ab123/f" belongs to no "ab12" and gets the folder put in front.
  if (path.size() > m_strUserId.size() + 1 && path[0] == '/' &&
      path.compare(1, m_strUserId.size(), m_strUserId) == 0 &&
      path[m_strUserId.size() + 1] == '/') {
    mapped = path;
    return true;
  }
  mapped = "/" + m_strUserId + (path.starts_with('/') ? "" : "/") + path;
  return true;
}

bool CTolbraneEngine::GetFile(const std::string& remote, const std::string& local,
                              InternetProgressFn progress, void* context) {
  std::string target;
  if (!MapToUserPath(remote, target)) return false;
  return CS3Engine::GetFile(target, local, progress, context);
}

HRESULT CTolbraneEngine::FindFirst(const std::string& folder, FindData& found,
                                   std::unique_ptr<InternetListing>& listing) {
  std::string target;
  if (!MapToUserPath(folder, target)) return E_FAIL;
  return CS3Engine::FindFirst(target, found, listing);
}

bool CTolbraneEngine::PutFile(const std::string& local, const std::string& remote,
                              InternetProgressFn progress, void* context) {
  struct stat status {};
  const uint64_t size = stat(local.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
  // Emptied so that the receipt of an upload that fails before it is signed does not name the
  // object of the previous one.
  m_strObjectId.clear();
  std::string target;
  bool uploaded = MapToUserPath(remote, target);
  if (uploaded) {
    std::string key = target.substr(1);
    const auto request = OpenRequest(kHttpPut, "/" + EncodeUrlPath(key));
    // Signing takes the unencoded path. The added "?" marks an empty query, so a "?" in a file
    // name stays in the name: in "/ab12/what?.txt?" only the last one is cut off. The steps run in
    // order and stop at the first failure.
    uploaded = request &&
               SignRequest(kHttpPut, target + "?", {{"content-length", std::to_string(size)}},
                           *request) &&
               AttachLocalFile(*request, local, progress, context) && Exchange(*request) &&
               ApplyBucketAcl(target);
  }
  // The receipt is sent after a failed upload too, with "false", so that the service hears of
  // either outcome.
  const bool receipted =
      SendServiceMessage(SessionMessage("ReceiptUploadFile",
                                        {{"o", m_strObjectId}, {"r", uploaded ? "true" : "false"}}),
                         nullptr);
  // An "ok" to the receipt clears the error flag in CheckServiceReply, even when the upload before
  // it failed, so the flag is set again from both results.
  m_bError = uploaded && receipted ? 0 : 1;
  return uploaded && receipted;
}

bool CTolbraneEngine::GetFileSize(const std::string& path, uint64_t& size) {
  size = 0;
  std::string field;
  if (!path.empty() && !m_strUserId.empty()) {
    field = path.starts_with('/') ? path.substr(1) : path;
    // A field shorter than the ID simply compares unequal and stays whole. After a removed ID the
    // slash behind it remains, so the ID followed by "/docs/a" gives "/docs/a".
    if (field.compare(0, kUserIdLength, m_strUserId) == 0 && m_strUserId.size() == kUserIdLength)
      field.erase(0, kUserIdLength);
  }
  CXmlReply reader;
  if (!Ask(SessionMessage("GetFileSize", {{"p", field}}), "box::IsUserExist::CreateSyncBuffer",
           reader))
    return false;
  std::string text;
  if (!reader.GetChildText("m", "d", text) || text.empty()) return false;
  size = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

bool CTolbraneEngine::GetFileCharacteristicsByPath(const std::string& path, FindData& found) {
  found = FindData();
  CXmlReply reader;
  if (!Ask(SessionMessage("GetFileInfo", {{"p", path}}),
           "box::GetFileCharacteristicsByPath::CreateSyncBuffer", reader))
    return false;
  std::string time, size;
  reader.GetChildText("d", "t", time);
  reader.GetChildText("d", "b", size);
  // The date is required but the size is not: without a readable time the call fails, while a
  // missing size counts as 0.
  if (!ReplyDateToFileTime(time, ReplyDateForms::Xml, found.ftLastWriteTime)) return false;
  const uint64_t bytes = std::strtoull(size.c_str(), nullptr, 10);
  // The size is split into two 32-bit halves: 5368709120 bytes give 1 in the high part and
  // 1073741824 in the low part.
  found.nFileSizeHigh = static_cast<uint32_t>(bytes >> 32);
  found.nFileSizeLow = static_cast<uint32_t>(bytes);
  found.dwFileAttributes = kFileAttributeNormal;
  // The whole name: a name cut short would be another item's.
  found.cFileName = path;
  return true;
}

// Renaming, deleting and creating folders go through the service because ServiceSignature obtains
// signatures only for GET and for PUT of a file. The paths go out as given, without the user's
// folder; the user ID field names the owner.
bool CTolbraneEngine::MoveFile(const std::string& from, const std::string& to) {
  return SendServiceMessage(SessionMessage("RenameFile", {{"p", from}, {"n", to}}), nullptr);
}

HRESULT CTolbraneEngine::RemoveFile(const std::string& path) {
  return SendServiceMessage(SessionMessage("DeleteFile", {{"p", path}}), nullptr) ? S_OK : E_FAIL;
}

bool CTolbraneEngine::RemoveDirectory(const std::string& path) {
  return SendServiceMessage(SessionMessage("DeleteFolder", {{"p", path}}), nullptr);
}

bool CTolbraneEngine::CreateDir(const std::string& path) {
  return SendServiceMessage(SessionMessage("CreateNewFolder", {{"p", path}}), nullptr);
}

}  // namespace qv
