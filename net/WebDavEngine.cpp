/*
 * Speaks WebDAV over the HTTP client's connection: Start connects and probes the root folder, and
 * file operations become PROPFIND, MKCOL, MOVE, DELETE and PUT requests. SendRequest carries the
 * requests without a body and follows a move within the same server; PutFile and MoveFile build
 * their own. Listings and single lookups share one path: a PROPFIND reply is loaded, IsListing
 * checks it and sets its element prefix, then ReadNextEntry turns responses into entries. The
 * status of the last request is shared state: removal and folder creation look at it right after a
 * failed lookup to tell a missing path from a real failure.
 */
#include "net/WebDavEngine.h"

#include <strings.h>

#include <algorithm>

#include "net/ListedNames.h"
#include "platform/FindData.h"
#include "platform/Text.h"

namespace qv {
namespace {

// Counts the characters of the server's error header as sent, before they are decoded.
constexpr size_t kExtendedErrorLimit = 2048;

// The right end is cut first. A text of nothing but `c` is empty by then, and min keeps the second
// erase within it.
std::string Trimmed(std::string text, char c) {
  const size_t last = text.find_last_not_of(c);
  text.erase(last == std::string::npos ? 0 : last + 1);
  text.erase(0, std::min(text.find_first_not_of(c), text.size()));
  return text;
}

// Matches a name with any namespace prefix or none: "D:href" and "href" both end with the local
// name "href", while "xhref" is refused because no colon stands before it.
bool EndsWithName(const std::string& qualified, std::string_view local) {
  if (!qualified.ends_with(local)) return false;
  const size_t before = qualified.size() - local.size();
  return before == 0 || qualified[before - 1] == ':';
}

// The child elements of the node whose local name is `local`.
std::vector<const XmlNode*> ChildrenNamed(const XmlNode& parent, std::string_view local) {
  // Only direct children are looked at, in document order. The pointers lead into the parent's
  // tree and last no longer than it does.
  std::vector<const XmlNode*> children;
  for (const XmlNode& child : parent.children)
    if (child.kind == XmlNode::Kind::Element && EndsWithName(child.name, local))
      children.push_back(&child);
  return children;
}

// The prefix with its colon that the reply's first response element carries.
std::string DetectPrefix(const CXmlReply& reply) {
  // In "<D:response>" the search stops at the colon, the "<" before it is found backwards, and the
  // text between them gives "D:". Without such an element the result is a bare ":".
  const std::string& text = reply.Text();
  const size_t response = text.find(":response");
  if (response == std::string::npos) return ":";
  const size_t open = text.rfind('<', response);
  if (open == std::string::npos) return ":";
  return text.substr(open + 1, response - open - 1) + ":";
}

// A multistatus document with at least one response of a prefix; servers
// list at least the folder itself, so anything else is no listing. Sets the
// reply's prefix.
bool IsListing(CXmlReply& reply) {
  const XmlNode* root = reply.Root();
  if (!root || !EndsWithName(root->name, "multistatus")) return false;
  // Set before the first GetElement, because this lookup and the later ones in ReadNextEntry build
  // the element name from it.
  reply.m_strPrefix = DetectPrefix(reply);
  const XmlNode* response = nullptr;
  return reply.GetElement(reply.m_strPrefix + "response", 0, response) == CXmlReply::kFound;
}

}  // namespace

void CWebDavEngine::SetServer(HttpServer server, std::string rootPath) {
  m_Server = std::move(server);
  m_strRootPath = std::move(rootPath);
}

std::string CWebDavEngine::ServerAddress() const {
  const bool secure = m_Server.secure;
  std::string address = std::string(secure ? "https" : "http") + "://" + m_Server.host;
  if (m_Server.port != (secure ? 443 : 80)) address += ":" + std::to_string(m_Server.port);
  return address;
}

// Takes the path out of a redirect's Location if it stays on this server. An absolute path passes
// as it is; a full address must have the same scheme, host and port and a path after them, so a
// step from http to https is refused.
bool CWebDavEngine::SameServerPath(const std::string& location, std::string& path) const {
  if (location.starts_with('/')) {
    path = location;
    return true;
  }
  const bool secure = m_Server.secure;
  const std::string scheme = secure ? "https://" : "http://";
  if (location.size() <= scheme.size() ||
      strncasecmp(location.c_str(), scheme.c_str(), scheme.size()) != 0)
    return false;
  const size_t slash = location.find('/', scheme.size());
  const std::string authority =
      location.substr(scheme.size(), slash == std::string::npos ? std::string::npos
                                                                : slash - scheme.size());
  std::string host = authority;
  int port = secure ? 443 : 80;
  // The last colon starts a port only if no "]" follows it: in "[::1]" it belongs to the IPv6
  // address, in "[::1]:8443" it gives the port 8443.
  if (const size_t colon = authority.rfind(':');
      colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    host = authority.substr(0, colon);
    port = std::atoi(authority.c_str() + colon + 1);
  }
  if (AsciiLower(host) != AsciiLower(m_Server.host) || port != m_Server.port ||
      slash == std::string::npos)
    return false;
  path = location.substr(slash);
  return true;
}

bool CWebDavEngine::Start(std::string& server) {
  OpenInternetSession();
  // A restart drops the old connection before it makes the new one.
  m_pConnection.reset();
  if (!Connect(m_Server)) {
    SetErrorText("dav::Start::unable_to_connect_remote_server");
    return false;
  }
  SetInternetOptions();
  return Probe(server);
}

bool CWebDavEngine::Probe(std::string& server) {
  std::string path = EncodeUrlPath(m_strRootPath);
  FolderPath(path, false);
  const auto request = OpenRequestVerb("OPTIONS", path);
  if (!request || !Exchange(*request)) return false;
  // Header names have no fixed case, so the whole block is lowered before the search. Both headers
  // must be there; their values are not examined.
  const std::string headers = AsciiLower(request->RawHeaders());
  if (headers.find("dav:") == std::string::npos || headers.find("allow:") == std::string::npos) {
    SetErrorText("WebDav is not supported for this folder");
    return false;
  }
  server = request->Header("Server").value_or("");
  return true;
}

bool CWebDavEngine::CheckServerReply(HttpRequest& request) {
  if (CHttpEngine::CheckServerReply(request)) return true;
  // The server's own explanation, when it sends one, replaces the error text of the general check.
  // The reply still counts as failed.
  if (const auto detail = request.Header("X-MSDAVEXT_Error"))
    SetErrorText(UrlDecode(detail->substr(0, kExtendedErrorLimit), true));
  return false;
}

// MoveFile passes -1 for a verb without a constant, which matches neither test and leaves only the
// Accept header. "Translate: F" asks Microsoft servers for the stored file itself instead of the
// output of a script or handler.
bool CWebDavEngine::ApplyRequestHeaders(int32_t verb, const std::string&, HttpRequest& request) {
  if (verb == kHttpPut) request.AddHeader("Content-Type: application/octet-stream");
  if (verb == kHttpPut || verb == kHttpGet) request.AddHeader("Translate: F");
  return request.AddHeader("Accept: */*");
}

bool CWebDavEngine::DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                              ISyncBuffer* reply) {
  const char* text = HttpVerbText(verb);
  // Every request of this client goes without a body.
  if (!text || body) return false;
  return SendRequest(text, path, 0, reply);
}

// A depth of -1 sends no Depth header, leaving the method's own default to the server.
bool CWebDavEngine::SendRequest(const std::string& verb, const std::string& path, int32_t depth,
                                ISyncBuffer* reply) {
  std::string current = EncodeUrlPath(path);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const auto request = OpenRequestVerb(verb, current);
    if (!request || !request->AddHeader("Accept: text/xml, application/xml") ||
        !request->AddHeader("Translate: F") ||
        (depth != -1 && !request->AddHeader("Depth: " + std::to_string(depth))))
      return false;
    uint64_t count = 0;
    if (Exchange(*request, reply ? InternetFileReadBuffer(reply, count) : HttpRequest::BodySink()))
      return true;
    // The folder moved on this same server: the request goes there.
    std::string moved;
    const auto location = request->Header("Location");
    if (m_dwStatusCode != 301 || !location || !SameServerPath(*location, moved) || moved.empty())
      return false;
    // The Location is already encoded, so it is used as sent; encoding it again would turn each
    // "%" into "%25".
    current = moved;
  }
  SetErrorText("HTTP_STATUS_MOVED");
  return false;
}

bool CWebDavEngine::PutFile(const std::string& local, const std::string& remote,
                            InternetProgressFn progress, void* context) {
  const std::string path = EncodeUrlPath(remote);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Every attempt needs a new request with the local file attached afresh, since the one before
    // may have read part of it.
    const auto request = OpenRequest(kHttpPut, path);
    if (!request || !ApplyRequestHeaders(kHttpPut, path, *request) ||
        !AttachLocalFile(*request, local, progress, context))
      return false;
    HttpFailure failure;
    if (Exchange(*request, {}, &failure)) return true;
    // The server asked for the body again (a login it challenged late).
    if (request->Status() == 0 && failure.code == 12032) continue;
    return false;
  }
  return false;
}

bool CWebDavEngine::MoveFile(const std::string& from, const std::string& to) {
  const auto request = OpenRequestVerb("MOVE", EncodeUrlPath(from));
  if (!request || !ApplyRequestHeaders(-1, from, *request) ||
      !request->AddHeader("Destination: " + ServerAddress() + EncodeUrlPath(to)) ||
      !request->AddHeader("Overwrite: T"))
    return false;
  return Exchange(*request);
}

HRESULT CWebDavEngine::RemoveFile(const std::string& path) {
  FindData found;
  // A path that is already gone counts as removed; any other failed lookup stops before the
  // DELETE.
  if (!GetFileCharacteristicsByPath(path, found)) return IsNotFoundFailure() ? S_OK : E_FAIL;
  // Without a Depth header a DELETE on a folder takes everything below it too.
  return SendRequest("DELETE", path, -1, nullptr) ? S_OK : E_FAIL;
}

bool CWebDavEngine::RemoveDirectory(const std::string& path) {
  FindData found;
  if (!GetFileCharacteristicsByPath(path, found)) return IsNotFoundFailure();
  // The closing "/" addresses the path as a folder. RemoveFile looks it up once more before
  // deleting.
  return RemoveFile(path.ends_with('/') ? path : path + "/") == S_OK;
}

bool CWebDavEngine::CreateDir(const std::string& path) {
  FindData found;
  if (GetFileCharacteristicsByPath(path, found)) return true;
  if (!IsNotFoundFailure()) return false;
  // MKCOL makes one level at a time and needs the parent to exist. For "/a/b/c/" the loop checks
  // "/a" and "/a/b", making those that are missing, and "/a/b/c/" itself comes last.
  const std::string whole = Trimmed(path, '/');
  for (size_t slash = whole.find('/'); slash != std::string::npos;
       slash = whole.find('/', slash + 1)) {
    const std::string level = "/" + whole.substr(0, slash);
    if (GetFileCharacteristicsByPath(level, found)) continue;
    if (!IsNotFoundFailure()) return false;
    // The result is left aside: someone else may have made the level meanwhile, and if it is truly
    // missing the last MKCOL fails.
    SendRequest("MKCOL", level + "/", -1, nullptr);
  }
  // 405 is the answer to MKCOL on a path that already exists, so a folder made since the first
  // lookup counts as success.
  return SendRequest("MKCOL", "/" + whole + "/", -1, nullptr) || m_dwStatusCode == 405;
}

HRESULT CWebDavEngine::FindFirst(const std::string& folder, FindData& found,
                                 std::unique_ptr<InternetListing>& listing) {
  found = FindData();
  listing.reset();
  ComPtr<ISyncBuffer> buffer;
  if (Failed(CreateSyncBuffer(buffer))) {
    SetErrorText("dav::findfirst::CreateSyncBuffer");
    return E_FAIL;
  }
  const std::string path = folder.ends_with('/') ? folder : folder + "/";
  // A folder that is not there is no empty folder: what is copied into it
  // would make a place the location does not name.
  if (!SendRequest("PROPFIND", path, 1, buffer.Get()))
    return IsNotFoundFailure() ? E_PATH_NOT_FOUND : E_FAIL;
  auto reading = std::make_unique<WebDavListing>();
  // Without bytes nothing is loaded, and IsListing then refuses the reply.
  if (const SyncByteArray bytes = SyncBufferToByteArray(buffer.Get()))
    reading->reply.Load(bytes.View());
  if (!IsListing(reading->reply)) {
    SetErrorText("The server's answer to the listing of " + folder +
                 " is no WebDAV multistatus reply");
    return E_FAIL;
  }
  const std::string trimmed = Trimmed(folder, '/');
  // "/x/docs/" gives "docs", the name under which the folder lists itself. The root gives an empty
  // name, and ReadNextEntry skips nameless entries anyway.
  reading->ownName = trimmed.substr(trimmed.rfind('/') + 1);
  const uint32_t code = ReadNextEntry(*reading, found);
  if (code == CXmlReply::kFound) {
    listing = std::move(reading);
    return S_OK;
  }
  // Nothing but the folder itself: success, with `listing` left null.
  if (code == CXmlReply::kNoMoreItems) return S_OK;
  SetErrorText("dav::findfirst::unreadable_entry");
  return E_FAIL;
}

HRESULT CWebDavEngine::FindNext(InternetListing& listing, FindData& found) {
  // The cast is unchecked, so the listing must be one that this class's FindFirst handed out.
  const uint32_t code = ReadNextEntry(static_cast<WebDavListing&>(listing), found);
  if (code == CXmlReply::kFound) return S_OK;
  if (code != CXmlReply::kNoMoreItems) SetErrorText("dav::findnext::unreadable_entry");
  // The reader's code is wrapped as a Win32 HRESULT, which keeps the end of the list apart from an
  // unreadable entry. Only the latter sets an error text.
  return static_cast<HRESULT>(0x80070000u | code);
}

bool CWebDavEngine::GetFileCharacteristicsByPath(const std::string& path, FindData& found) {
  ComPtr<ISyncBuffer> buffer;
  if (Failed(CreateSyncBuffer(buffer))) {
    SetErrorText("dav::get_attr::CreateSyncBuffer");
    return false;
  }
  if (!SendRequest("PROPFIND", path, 0, buffer.Get())) return false;
  // ownName is left unset here: at depth 0 the response wanted is the path's own, which a listing
  // would skip.
  WebDavListing reading;
  if (const SyncByteArray bytes = SyncBufferToByteArray(buffer.Get()))
    reading.reply.Load(bytes.View());
  if (!IsListing(reading.reply)) {
    SetErrorText("The server's answer for " + path + " is no WebDAV multistatus reply");
    return false;
  }
  return ReadNextEntry(reading, found) == CXmlReply::kFound;
}

uint32_t CWebDavEngine::ReadNextEntry(WebDavListing& listing, FindData& found) {
  CXmlReply& reply = listing.reply;
  for (;;) {
    const XmlNode* response = nullptr;
    // kFound is zero, so any other code leaves the loop here.
    if (const uint32_t code =
            reply.GetElement(reply.m_strPrefix + "response", listing.response, response))
      return code;
    // Moved on before anything is read, so that a skipped response is not met again.
    ++listing.response;
    const XmlNode* href = nullptr;
    if (!reply.FindChild("href", *response, href)) return CXmlReply::kUnreadable;
    // The name is the last segment as sent, decoded: a "%2F" in it is no
    // folder step and leaves the entry out.
    const std::string sent = Trimmed(Trimmed(href->Text(), ' '), '/');
    const std::string name = UrlDecode(sent.substr(sent.rfind('/') + 1), true);
    if (!listing.ownName.empty() && name == listing.ownName) {
      // Cleared after the first match, so that a child named like its folder, "docs" in "docs", is
      // still listed.
      listing.ownName.clear();
      continue;
    }
    if (name.empty()) continue;
    if (const std::string why = WhyNameIsNotListed(name); !why.empty()) {
      WarnNameNotListed(sent, name, why);
      continue;
    }
    // The properties are those of the response's own successful propstat.
    const XmlNode* prop = nullptr;
    // A response may hold several propstats, one for each status: properties the server lacks come
    // under a 404. Only a block whose status line contains "200", as in "HTTP/1.1 200 OK", has
    // usable values.
    for (const XmlNode* propstat : ChildrenNamed(*response, "propstat")) {
      const auto statuses = ChildrenNamed(*propstat, "status");
      const auto props = ChildrenNamed(*propstat, "prop");
      if (!statuses.empty() && !props.empty() &&
          statuses.front()->Text().find("200") != std::string::npos) {
        prop = props.front();
        break;
      }
    }
    if (!prop) return CXmlReply::kUnreadable;
    found = FindData();
    found.dwFileAttributes = kFileAttributeNormal;
    // An entry is a folder only if its resourcetype holds a collection element; a missing or empty
    // resourcetype means a file.
    if (const auto types = ChildrenNamed(*prop, "resourcetype"); !types.empty()) {
      for (const XmlNode& kind : types.front()->children)
        if (kind.kind == XmlNode::Kind::Element && kind.name.find("collection") != std::string::npos)
          found.dwFileAttributes = kFileAttributeDirectory;
    }
    // A folder may come without a length, but a file without a readable one makes the entry
    // unreadable. The date is required of both.
    if (found.dwFileAttributes == kFileAttributeNormal &&
        !reply.GetChildSize("getcontentlength", *prop, found))
      return CXmlReply::kUnreadable;
    if (!reply.GetChildDate("getlastmodified", *prop, found)) return CXmlReply::kUnreadable;
    found.cFileName = name;
    return CXmlReply::kFound;
  }
}

}  // namespace qv
