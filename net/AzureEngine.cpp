/*
 * Works with files and folders in Azure blob storage over signed HTTP requests. An operation
 * describes its request in an Exchange and passes it to Send, which opens, signs and sends it and
 * judges the reply. SetParameters must come before Start, because the host name is built from the
 * stored account and domain. The status code, service code and error body are shared members
 * describing the latest exchange, so callers read them straight after a failed Send. Folders are
 * empty blobs whose names end in a slash, and large files go up as blocks that a final list joins.
 */
#include "net/AzureEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "framework/values/Encoding.h"
#include "net/LocalFile.h"
#include "platform/FindData.h"
#include "platform/HttpDates.h"
#include "platform/Text.h"

namespace qv {
namespace {

std::string_view WithoutLeadingSlashes(std::string_view path) {
  // For an empty path or one of slashes only, the search gives npos, and the minimum turns that
  // into the full length: "//a/b" becomes "a/b" and "///" becomes empty. The result is a view into
  // the caller's string.
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  return path;
}

}  // namespace

bool CAzureEngine::SetParameters(const std::string& domain, const std::string& container,
                                 const std::string& account, const std::string& sharedKey,
                                 int32_t securityMode) {
  if (container.empty()) {
    SetErrorText("azure::SetParameters::container_name_empty");
    return false;
  }
  m_strDomain = domain;
  // The service takes container names in lower case only. CreateContainer lowers its name the same
  // way, so both address the same container.
  m_strContainer = AsciiLower(container);
  m_strAccount = account;
  m_strSharedKey = sharedKey;
  m_nSecurityMode = securityMode;
  return true;
}

bool CAzureEngine::Start() {
  // The old connection goes first, so a failure to open the session does not leave the engine tied
  // to the former host.
  m_pConnection.reset();
  if (!CHttpEngine::OpenInternetSession()) return false;
  const bool secure = m_nSecurityMode != 0;
  // Account "a" and domain "d" give the host "a.d". Any non-zero security mode means TLS on port
  // 443, zero means plain HTTP on port 80.
  const std::string host = m_strAccount + "." + m_strDomain;
  if (!Connect(HttpServer{secure, host, secure ? 443 : 80, "", ""})) {
    SetErrorText("azure::Start::unable_to_connect_remote_server");
    return false;
  }
  SetInternetOptions();
  return true;
}

std::string CAzureEngine::Resource(std::string_view path) const {
  // Without a leading slash, since Send adds it: "/a/b" in container "c" becomes "c/a/b".
  return m_strContainer + "/" + std::string(WithoutLeadingSlashes(path));
}

bool CAzureEngine::CheckServerReply(HttpRequest& request) {
  // Cleared before the reply is judged, so that a code from an earlier reply is not taken for this
  // one's.
  m_strErrorCode.clear();
  if (CHttpEngine::CheckServerReply(request)) return true;
  // A reply to HEAD carries no body, so a refused ReadHead ends here, without a service code.
  if (m_strErrorBody.empty()) {
    SetErrorText("azure::CheckServerReply::EmptyResponse");
    return false;
  }
  RecordServiceError(m_strErrorBody);
  return false;
}

void CAzureEngine::RecordServiceError(const std::string& errorBody) {
  CXmlReply reader;
  std::vector<std::string> codes, messages;
  if (!reader.Load(errorBody)) {
    // Not the service's document: the status name stays the error.
    return;
  }
  reader.GetTextList("Error", "Code", codes);
  reader.GetTextList("Error", "Message", messages);
  // Only the first code and message count. If the document has neither, the error text already set
  // is kept.
  std::string text;
  if (!codes.empty()) {
    m_strErrorCode = codes.front();
    text = "Code: " + codes.front();
  }
  if (!messages.empty()) text += " Message: " + messages.front();
  if (!text.empty()) SetErrorText(text);
}

// Carries out one exchange and returns true only for a complete 2xx reply. The order matters: the
// signature covers the verb, length, extra header, date and target, so none of these may change
// after signing. The reply is handed over on success only.
bool CAzureEngine::Send(Exchange& exchange, std::unique_ptr<HttpRequest>* reply) {
  const char* verb = HttpVerbText(exchange.verb);
  // The path is encoded here, so callers pass it raw. The query is appended as it stands, so its
  // values must already be encoded, as PutBlock and ListNames do.
  std::string target = EncodeUrlPath(exchange.resource);
  if (!exchange.query.empty()) target += "?" + exchange.query;
  auto request = verb ? OpenRequest(exchange.verb, "/" + target) : nullptr;
  if (!request) {
    SetErrorText("azure::request::no_connection");
    return false;
  }
  // Runs once the request exists but before the sink is used, which lets GetFile build a sink that
  // needs the request.
  if (exchange.prepare) exchange.prepare(*request);
  if (!exchange.extraHeader.empty()) {
    // The header is kept as "name:value" for signing and sent with a space after the colon.
    // Splitting at the first colon leaves later ones in the value.
    const size_t colon = exchange.extraHeader.find(':');
    request->AddHeader(exchange.extraHeader.substr(0, colon) + ": " +
                       exchange.extraHeader.substr(colon + 1));
  }
  // One date string serves both the signed text and the request; taking the time twice could make
  // them differ.
  const std::string date = FormatRequestDate(std::chrono::system_clock::now());
  if (!SignRequest(StringToSign(verb, exchange.contentLength, exchange.extraHeader, date,
                                CanonicalizedResource(target)),
                   date, *request))
    return false;
  if (exchange.hasBody) {
    InternetFileWrite(*request, exchange.body.data(), exchange.body.size());
  } else if (exchange.contentLength == "0") {
    // What was signed is sent: the library adds no length to a bodiless
    // DELETE, HEAD or PUT.
    request->AddHeader("Content-Length: 0");
  }
  m_strErrorBody.clear();
  HttpFailure failure;
  // Zeroed just before sending, so that 0 afterwards means no reply came. RemoveFile relies on
  // this to tell a transport failure from a refusal.
  m_dwStatusCode = 0;
  const bool sent = request->Send(
      [&](std::string_view piece) {
        // The status is checked for each piece, so an error page does not end up in the caller's
        // file or buffer. Error text is collected instead; a piece that would exceed the limit is
        // dropped while reading goes on.
        const long status = request->Status();
        if (status >= 200 && status < 300) return !exchange.sink || exchange.sink(piece);
        if (m_strErrorBody.size() + piece.size() <= kErrorBodyLimit) m_strErrorBody.append(piece);
        return true;
      },
      failure);
  if (request->Status() == 0) {
    SetErrorFromException(failure);
    return false;
  }
  if (!CheckServerReply(*request)) return false;
  // Redirects are not followed, and no other place's reply is taken for
  // this one's.
  if (m_dwStatusCode >= 300 || m_dwStatusCode < 200) {
    const std::string location = request->Header("Location").value_or("");
    const char* name = HttpStatusName(m_dwStatusCode);
    SetErrorText(location.empty() ? (name ? std::string(name)
                                          : "Http error code: " + std::to_string(m_dwStatusCode))
                                  : "azure::request: redirect to " + location);
    return false;
  }
  // Reached with a 2xx status, so the sink refused a piece or the transfer broke off. A partial
  // reply counts as failure.
  if (!sent) {
    RecordSendFailure(failure);
    return false;
  }
  if (reply) *reply = std::move(request);
  return true;
}

bool CAzureEngine::DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                             ISyncBuffer* reply) {
  // Splits at the last question mark: "c/a?comp=x" gives resource "c/a" and query "comp=x". The
  // container must be part of the path, since Resource is not applied here.
  const size_t mark = path.rfind('?');
  Exchange exchange;
  exchange.verb = verb;
  exchange.resource = path.substr(0, mark);
  if (mark != std::string::npos) exchange.query = path.substr(mark + 1);
  std::string bytes;
  if (body) {
    if (const SyncByteArray whole = SyncBufferToByteArray(body)) bytes = whole.View();
    exchange.body = bytes;
    exchange.hasBody = true;
    exchange.contentLength = std::to_string(bytes.size());
  } else if (verb != kHttpGet) {
    exchange.contentLength = "0";
  }
  uint64_t count = 0;
  if (reply) exchange.sink = InternetFileReadBuffer(reply, count);
  return Send(exchange);
}

bool CAzureEngine::CreateContainer(const std::string& name) {
  Exchange create;
  create.verb = kHttpPut;
  create.resource = AsciiLower(name);
  create.query = "restype=container";
  create.contentLength = "0";
  if (Send(create)) return true;
  // A container that already exists is as good as a new one, so the call can be repeated.
  return m_strErrorCode == "ContainerAlreadyExists";
}

bool CAzureEngine::GetFile(const std::string& remote, const std::string& local, InternetProgressFn,
                           void*) {
  // Truncates at once, so the former content of an existing local file is gone before the request
  // is sent.
  LocalFile file(open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!file) {
    SetErrorText("azure::GetFile::unable_to_open_local_file");
    return false;
  }
  Exchange download;
  download.resource = Resource(remote);
  // The download is captured by reference: Send calls this on the same Exchange and reads the new
  // sink from it afterwards.
  download.prepare = [&](HttpRequest& request) {
    download.sink = DownloadInto(request, file.Get());
  };
  if (Send(download)) return true;
  // Nothing of a failed reply stays in the file.
  [[maybe_unused]] const int truncated = ftruncate(file.Get(), 0);
  return false;
}

std::string CAzureEngine::BlockId(uint64_t number) {
  char text[24];
  // The zero padding keeps the ids equally long. Number 7 ends in 00007; the 12 characters become
  // 16 in Base64, without padding signs.
  std::snprintf(text, sizeof text, "quelvar%05u", static_cast<unsigned>(number));
  return Base64Encode(text, std::char_traits<char>::length(text)).get();
}

std::string CAzureEngine::BlockListDocument(const std::vector<std::string>& ids) {
  std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?><BlockList>";
  // The order of the ids is the order of the content in the blob. They need no escaping, as Base64
  // uses no character that XML reserves.
  for (const std::string& id : ids) document += "<Latest>" + id + "</Latest>";
  return document + "</BlockList>";
}

bool CAzureEngine::PutEmptyBlob(const std::string& path) {
  Exchange put;
  put.verb = kHttpPut;
  put.resource = Resource(path);
  put.contentLength = "0";
  put.extraHeader = "x-ms-blob-type:BlockBlob";
  return Send(put);
}

bool CAzureEngine::PutBlock(const std::string& path, const std::string& id,
                            std::string_view bytes) {
  Exchange put;
  put.verb = kHttpPut;
  put.resource = Resource(path);
  // Base64 can contain plus, slash and equals signs, which would change their meaning in a query
  // unless encoded.
  put.query = "comp=block&blockid=" + UrlEncode(id, true);
  put.contentLength = std::to_string(bytes.size());
  put.body = bytes;
  put.hasBody = true;
  return Send(put);
}

// Commits the uploaded blocks as the blob's content. Until this succeeds, readers still see the
// former blob, if there was one.
bool CAzureEngine::PutBlockList(const std::string& path, const std::vector<std::string>& ids) {
  const std::string document = BlockListDocument(ids);
  Exchange put;
  put.verb = kHttpPut;
  put.resource = Resource(path);
  put.query = "comp=blocklist";
  put.contentLength = std::to_string(document.size());
  put.body = document;
  put.hasBody = true;
  return Send(put);
}

bool CAzureEngine::PutFile(const std::string& local, const std::string& remote,
                           InternetProgressFn progress, void* context) {
  LocalFile file(open(local.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (!file || fstat(file.Get(), &status) != 0) {
    SetErrorText("azure::PutFile::unable_to_open_local_file");
    return false;
  }
  const uint64_t total = static_cast<uint64_t>(status.st_size);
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
  std::vector<char> block(kBlockSize);
  uint64_t read = 0;
  for (uint64_t number = 0;; ++number) {
    const ssize_t got = ReadFull(file.Get(), block.data(), block.size());
    if (got < 0) {
      SetErrorText("azure::PutFile::unable_to_read_local_file");
      return false;
    }
    if (got == 0) break;
    // The size was read before the loop, so a file still being written can pass the first check
    // and outgrow the limit here.
    if (number >= kBlockLimit) {
      SetErrorText("azure::PutFile: the file grew beyond " + std::to_string(kBlockLimit) +
                   " blocks while it was sent");
      return false;
    }
    read += static_cast<uint64_t>(got);
    ids.push_back(BlockId(number));
    if (!PutBlock(remote, ids.back(), std::string_view(block.data(), static_cast<size_t>(got))))
      return false;
    // Reported after the block has arrived. The total is the size at opening, so the count can
    // exceed it if the file grows.
    if (progress) progress(&total, &read, context);
    // A short block is the last one. A file that fills its blocks exactly ends at the empty read
    // above instead.
    if (static_cast<size_t>(got) < block.size()) break;
  }
  // The file had a size when opened but gave no bytes, so there are no blocks to commit.
  if (ids.empty()) return PutEmptyBlob(remote);
  return PutBlockList(remote, ids);
}

bool CAzureEngine::CreateDir(const std::string& path) {
  std::string folder(WithoutLeadingSlashes(path));
  // The container's root always exists.
  if (folder.empty()) return true;
  // Folder "docs" is stored as the empty blob "docs/".
  if (!folder.ends_with('/')) folder += '/';
  return PutEmptyBlob(folder);
}

bool CAzureEngine::CopyBlob(const std::string& from, const std::string& to) {
  Exchange copy;
  copy.verb = kHttpPut;
  copy.resource = Resource(to);
  copy.contentLength = "0";
  // The source path is encoded here because Send encodes only the target, not header values. The
  // header is also part of the signed text.
  copy.extraHeader = "x-ms-copy-source:/" + m_strAccount + "/" + EncodeUrlPath(Resource(from));
  return Send(copy);
}

bool CAzureEngine::MoveFile(const std::string& from, const std::string& to) {
  // The source is removed only after the copy succeeded. If the removal fails, the result is false
  // and the copy remains.
  return CopyBlob(from, to) && !Failed(RemoveFile(from));
}

// Appends the names page by page, following the marker until it is empty. After a failure the
// vector may hold the pages read so far, so its content counts only on true.
bool CAzureEngine::ListNames(const std::string& prefix, std::vector<std::string>& names) {
  std::string marker;
  for (;;) {
    std::string body;
    Exchange list;
    list.resource = m_strContainer;
    list.query = "restype=container&comp=list&prefix=" + UrlEncode(prefix, true);
    if (!marker.empty()) list.query += "&marker=" + UrlEncode(marker, true);
    list.sink = CollectReply(body, m_nReplyLimit);
    if (!Send(list)) return false;
    CXmlReply reader;
    std::vector<std::string> page;
    // A successful reply that is no listing must fail; taken as an empty one, it would make
    // RemoveFile believe the folder has no content.
    if (!reader.Load(body) || reader.Root()->name != "EnumerationResults" ||
        !reader.GetTextList("Blob", "Name", page)) {
      SetErrorText("azure::remove::unreadable_listing");
      return false;
    }
    names.insert(names.end(), page.begin(), page.end());
    std::string next;
    reader.GetChildText("EnumerationResults", "NextMarker", next);
    if (next.empty()) return true;
    // A marker that does not move on would ask for the same page for ever.
    if (next == marker) {
      SetErrorText("azure::remove::marker_repeats");
      return false;
    }
    marker = next;
  }
}

HRESULT CAzureEngine::RemoveFile(const std::string& path) {
  std::string prefix(WithoutLeadingSlashes(path));
  FolderPath(prefix, true);
  std::vector<std::string> names;
  // The path is tried as a folder first. Only if no names come back is it treated as a single
  // blob.
  if (!ListNames(prefix, names)) return E_FAIL;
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
    Exchange remove;
    remove.verb = kHttpDelete;
    remove.resource = Resource(name);
    remove.contentLength = "0";
    // A blob that is already gone (404) counts as removed. Removal is not atomic: names deleted
    // before a failure stay deleted.
    if (Send(remove) || m_dwStatusCode == 404) continue;
    // A transport failure ends the removal; a refused name lets the rest go.
    if (m_dwStatusCode == 0) return E_FAIL;
    removed = false;
  }
  return removed ? S_OK : E_FAIL;
}

bool CAzureEngine::RemoveDirectory(const std::string& path) { return !Failed(RemoveFile(path)); }

bool CAzureEngine::ReadHead(const std::string& path, std::unique_ptr<HttpRequest>& reply) {
  Exchange head;
  head.verb = kHttpHead;
  head.resource = Resource(path);
  head.contentLength = "0";
  return Send(head, &reply);
}

bool CAzureEngine::GetFileSize(const std::string& path, uint64_t& size) {
  // Set first, so a failed request does not leave the caller's old value in place. A reply without
  // the length header also gives 0.
  size = 0;
  std::unique_ptr<HttpRequest> reply;
  if (!ReadHead(path, reply)) return false;
  size = std::strtoull(reply->Header("Content-Length").value_or("0").c_str(), nullptr, 10);
  return true;
}

bool CAzureEngine::GetFileCharacteristicsByPath(const std::string& path, FindData& found) {
  std::unique_ptr<HttpRequest> reply;
  if (!ReadHead(path, reply)) return false;
  found = FindData();
  const size_t slash = path.rfind('/');
  // Keeps what follows the last slash: "a/b.txt" gives "b.txt", and a path ending in a slash gives
  // an empty name.
  found.cFileName = slash == std::string::npos ? path : path.substr(slash + 1);
  found.dwFileAttributes = kFileAttributeNormal;
  const uint64_t size =
      std::strtoull(reply->Header("Content-Length").value_or("0").c_str(), nullptr, 10);
  // Splits the size into two 32-bit halves: 5000000000 gives high 1 and low 705032704.
  found.nFileSizeHigh = static_cast<uint32_t>(size >> 32);
  found.nFileSizeLow = static_cast<uint32_t>(size);
  const auto modified = HttpDateToFileTime(reply->Header("Last-Modified").value_or(""));
  // The other fields are already filled at this point, but without a valid date the call fails and
  // they should not be used.
  if (!modified) {
    SetErrorText("azure::get_attr::no_last_modified");
    return false;
  }
  found.ftLastWriteTime = *modified;
  return true;
}

}  // namespace qv
