/*
 * Carries out file operations on a blob container by building a Call for each request and handing
 * it to the base class's Send, with SentPath and Sign supplying the address and the signature.
 * SetParameters has to come before Start, because the host name, the port and the signing all use
 * what it stores. Uploads send numbered blocks first and their list last. A move is a copy
 * followed by a removal, and folders are zero-length blobs whose names end in a slash.
 */
#include "net/azure/AzureEngine.h"

#include <cstdio>

#include "framework/values/Encoding.h"
#include "platform/HttpDates.h"
#include "platform/Text.h"

namespace qv {
namespace {

// Text made only of slashes, or empty text, finds no other character; the minimum then caps the
// cut at the text's length and the result is empty. "//a/b" becomes "a/b".
std::string_view WithoutLeadingSlashes(std::string_view path) {
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  return path;
}

// The element names by which the object store base reads this service's listing, along with the
// label and error texts it reports. Objects and folders both carry their name in "Name", so the
// enclosing element, "Blob" or "BlobPrefix", tells them apart.
constexpr ObjectStoreWords kAzureWords = {
    .label = "azure",
    .emptyErrorReply = "azure::CheckServerReply::EmptyResponse",
    .unopenedDownload = "azure::GetFile::unable_to_open_local_file",
    .document = "EnumerationResults",
    .object = "Blob",
    .objectName = "Name",
    .properties = "Properties",
    .size = "Content-Length",
    .modified = "Last-Modified",
    .folder = "BlobPrefix",
    .folderName = "Name",
    // The metadata folder of a synchronised location, and anything named like it.
    .hiddenName = "_QUELVAR",
    .stuckMarker = "marker_repeats",
    .boundedPages = true,
};

}  // namespace

CAzureEngine::CAzureEngine() : CObjectStoreEngine(kAzureWords) {}

bool CAzureEngine::SetParameters(const std::string& domain, const std::string& container,
                                 const std::string& account, const std::string& sharedKey,
                                 int32_t securityMode) {
  // Checked before anything is stored, so a refused call leaves the earlier settings whole.
  if (container.empty()) {
    SetErrorText("azure::SetParameters::container_name_empty");
    return false;
  }
  m_strDomain = domain;
  m_strContainer = AsciiLower(container);
  m_strAccount = account;
  m_strSharedKey = sharedKey;
  m_nSecurityMode = securityMode;
  return true;
}

bool CAzureEngine::Start() {
  // The old connection is let go before a new session is opened, so a failed start leaves none
  // behind.
  m_pConnection.reset();
  if (!CHttpEngine::OpenInternetSession()) return false;
  const bool secure = m_nSecurityMode != 0;
  const std::string host = Host();
  // The login fields stay empty because each request proves itself by its signature. Any security
  // mode other than 0 selects port 443.
  if (!Connect(HttpServer{secure, host, secure ? 443 : 80, "", ""})) {
    SetErrorText("azure::Start::unable_to_connect_remote_server");
    return false;
  }
  SetInternetOptions();
  return true;
}

// Puts the container before the path: "/a/b.txt" in container "photos" gives "photos/a/b.txt". The
// result is not encoded; SentPath, Sign and CopyBlob do that themselves.
std::string CAzureEngine::Resource(std::string_view path) const {
  return m_strContainer + "/" + std::string(WithoutLeadingSlashes(path));
}

bool CAzureEngine::CheckServerReply(HttpRequest& request) {
  if (CObjectStoreEngine::CheckServerReply(request)) return true;
  RecordStoreError();
  return false;
}

void CAzureEngine::RecordRedirect(const HttpRequest& request) {
  const std::string location = request.Header("Location").value_or("");
  if (location.empty())
    CObjectStoreEngine::RecordRedirect(request);
  else
    SetErrorText("azure::request: redirect to " + location);
}

// Only the path is encoded here. The query goes out as it stands, so whoever builds a Call must
// encode the values in it.
std::string CAzureEngine::SentPath(const Call& call) {
  return "/" + EncodeUrlPath(call.path) + (call.query.empty() ? "" : "?" + call.query);
}

// Adds the headers, signs, and only then writes the body. The signed target has the same encoded
// path and query as the sent one but no leading slash, the form CanonicalizedResource takes.
bool CAzureEngine::Sign(const Call& call, HttpRequest& request) {
  std::string target = EncodeUrlPath(call.path);
  if (!call.query.empty()) target += "?" + call.query;
  // The Content-Length line signed: the bytes sent; empty for a listing or
  // a download, "0" for any other request without a body.
  const std::string length = call.body               ? std::to_string(call.body->size())
                             : call.verb == kHttpGet ? std::string()
                                                     : std::string("0");
  // The string to sign has room for one extra header, so a Call may carry at most one; a second
  // would be sent but left out of the signature.
  std::string signedHeader;
  for (const auto& [name, value] : call.headers) {
    request.AddHeader(name + ": " + value);
    signedHeader = name + ":" + value;
  }
  // One date text serves both the string to sign and the signing headers; formatting it twice
  // could straddle a second and make them disagree.
  const std::string date = FormatRequestDate(std::chrono::system_clock::now());
  if (!SignRequest(StringToSign(HttpVerbText(call.verb), length, signedHeader, date,
                                CanonicalizedResource(target)),
                   date, request))
    return false;
  if (call.body) {
    InternetFileWrite(request, call.body->data(), call.body->size());
  } else if (length == "0") {
    // What was signed is sent: the library adds no length to a bodiless
    // DELETE, HEAD or PUT.
    request.AddHeader("Content-Length: 0");
  }
  return true;
}

bool CAzureEngine::CreateContainer(const std::string& name) {
  Call create;
  create.verb = kHttpPut;
  // Lowered just as SetParameters lowers it, so the container made here is the one later requests
  // address.
  create.path = AsciiLower(name);
  create.query = "restype=container";
  if (Send(create)) return true;
  return m_strErrorCode == "ContainerAlreadyExists";
}

// Zero padding gives each number up to 99999 the same length: 7 becomes "quelvar00007", 12
// characters and so 16 in base64.
std::string CAzureEngine::BlockId(uint64_t number) {
  char text[24];
  std::snprintf(text, sizeof text, "quelvar%05u", static_cast<unsigned>(number));
  return Base64Encode(text, std::char_traits<char>::length(text)).get();
}

std::string CAzureEngine::BlockListDocument(const std::vector<std::string>& ids) {
  std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?><BlockList>";
  // "Latest" asks for the most recently uploaded block of that id, and the order of the entries is
  // the order of the bytes in the finished blob.
  for (const std::string& id : ids) document += "<Latest>" + id + "</Latest>";
  return document + "</BlockList>";
}

// Without a body, the PUT is signed and sent by Sign with a Content-Length of "0".
bool CAzureEngine::PutEmptyBlob(const std::string& path) {
  Call put;
  put.verb = kHttpPut;
  put.path = Resource(path);
  put.headers = {{"x-ms-blob-type", "BlockBlob"}};
  return Send(put);
}

bool CAzureEngine::PutBlock(const std::string& path, const std::string& id,
                            std::string_view bytes) {
  Call put;
  put.verb = kHttpPut;
  put.path = Resource(path);
  // Base64 can hold "+", "/" and "=", which have meanings of their own in a query, so the id is
  // encoded.
  put.query = "comp=block&blockid=" + UrlEncode(id, true);
  put.body = bytes;
  return Send(put);
}

bool CAzureEngine::PutBlockList(const std::string& path, const std::vector<std::string>& ids) {
  const std::string document = BlockListDocument(ids);
  Call put;
  put.verb = kHttpPut;
  put.path = Resource(path);
  put.query = "comp=blocklist";
  put.body = document;
  return Send(put);
}

// Sends the file block by block and commits the list once every block has been accepted; any
// earlier return leaves the list unsent. The block count is rounded up: 4194305 bytes need 2
// blocks.
bool CAzureEngine::PutFile(const std::string& local, const std::string& remote,
                           InternetProgressFn progress, void* context) {
  LocalReader file(local);
  uint64_t total = 0;
  if (!file.Open() || !file.Size(total)) {
    SetErrorText("azure::PutFile::unable_to_open_local_file");
    return false;
  }
  if (total == 0) return PutEmptyBlob(remote);
  // Ids of one upload must all have one length: a file beyond the last
  // five-digit block goes nowhere rather than in part.
  if ((total + kBlockSize - 1) / kBlockSize > kBlockLimit) {
    SetErrorText("azure::PutFile: the file of " + std::to_string(total) +
                 " bytes needs more than " + std::to_string(kBlockLimit) + " blocks of " +
                 std::to_string(kBlockSize) + " bytes");
    return false;
  }
  std::vector<std::string> ids;
  std::string block;
  uint64_t read = 0;
  for (uint64_t number = 0;; ++number) {
    if (!file.Read(block, kBlockSize)) {
      SetErrorText("azure::PutFile::unable_to_read_local_file");
      return false;
    }
    // This test must precede the limit test. A file of exactly 99999 full blocks reaches number
    // 99999 with an empty read, which is its normal end and not growth.
    if (block.empty()) break;
    if (number >= kBlockLimit) {
      SetErrorText("azure::PutFile: the file grew beyond " + std::to_string(kBlockLimit) +
                   " blocks while it was sent");
      return false;
    }
    read += block.size();
    ids.push_back(BlockId(number));
    if (!PutBlock(remote, ids.back(), block)) return false;
    if (progress) progress(&total, &read, context);
    // A short block is the last one. A file that is an exact multiple of the block size ends at
    // the empty read above instead.
    if (block.size() < kBlockSize) break;
  }
  // The file had bytes when it was measured but gave none when read, so it is stored as an empty
  // blob.
  if (ids.empty()) return PutEmptyBlob(remote);
  return PutBlockList(remote, ids);
}

bool CAzureEngine::CreateDir(const std::string& path) {
  std::string folder(WithoutLeadingSlashes(path));
  // The container's root always exists.
  if (folder.empty()) return true;
  // The closing slash is what marks the blob as a folder's placeholder: "photos/2024" is stored as
  // "photos/2024/".
  if (!folder.ends_with('/')) folder += '/';
  return PutEmptyBlob(folder);
}

bool CAzureEngine::CopyBlob(const std::string& from, const std::string& to) {
  Call copy;
  copy.verb = kHttpPut;
  copy.path = Resource(to);
  // The source names account, container and blob, and is encoded here because Sign sends header
  // values unchanged. The target path is left plain, since it is encoded when sent.
  copy.headers = {{"x-ms-copy-source", "/" + m_strAccount + "/" + EncodeUrlPath(Resource(from))}};
  return Send(copy);
}

bool CAzureEngine::MoveFile(const std::string& from, const std::string& to) {
  return CopyBlob(from, to) && !Failed(RemoveFile(from));
}

// Collects the full list of names before deleting, so a failed listing removes nothing and
// deletions cannot shift the pages still being read. When nothing lies under the folder prefix,
// the path is taken as a single blob.
HRESULT CAzureEngine::RemoveFile(const std::string& path) {
  std::string prefix(WithoutLeadingSlashes(path));
  FolderPath(prefix, true);
  std::vector<std::string> names;
  if (!ListKeys(prefix, names)) return E_FAIL;
  if (names.empty()) {
    FindData found;
    if (!GetFileCharacteristicsByPath(path, found)) {
      // Only a blob the service says is not there needs no removal.
      return IsNotFoundFailure() ? S_OK : E_FAIL;
    }
    names.emplace_back(WithoutLeadingSlashes(path));
  }
  bool removed = true;
  for (const std::string& name : names) {
    Call remove;
    remove.verb = kHttpDelete;
    remove.path = Resource(name);
    // A 404 counts as done, since the blob is gone either way.
    if (Send(remove) || m_dwStatusCode == 404) continue;
    // A transport failure ends the removal; a refused name lets the rest go.
    if (m_dwStatusCode == 0) return E_FAIL;
    removed = false;
  }
  return removed ? S_OK : E_FAIL;
}

bool CAzureEngine::RemoveDirectory(const std::string& path) { return !Failed(RemoveFile(path)); }

// When the text is no readable date, the caller's time is left as it was.
bool CAzureEngine::ReadModified(const std::string& text, uint64_t& fileTime) const {
  const auto modified = HttpDateToFileTime(text);
  if (modified) fileTime = *modified;
  return modified.has_value();
}

}  // namespace qv
