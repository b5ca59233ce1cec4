#include "net/BoxEngine.h"

#include <algorithm>
#include <map>
#include <set>

#include "framework/values/Encoding.h"
#include "net/HttpsAddress.h"
#include "net/JsonReply.h"
#include "net/JsonText.h"
#include "net/LocalReader.h"
#include "platform/FileTime.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr const char* kTooLarge =
    "Could not upload file. File size exceeds the maximum allowed for your Box account.";
constexpr const char* kNameInUse = "Item with the same name already exists";
constexpr uint32_t kFileAttributeNormal = 0x80;
// 100-nanosecond intervals from 1 January of year 1 to 1 January 1601.
constexpr uint64_t kYearOneToFileTimeEpoch = 504911232000000000ULL;

std::string ItemsPath(const std::string& id) {
  return "/2.0/folders/" + id + "/items?fields=name,id,size,modified_at&limit=1000";
}

std::string ItemPath(const std::string& id, bool folder) {
  return (folder ? "/2.0/folders/" : "/2.0/files/") + id;
}

// The body of a folder's creation and of a move.
std::string FolderBody(const std::string& name, const std::string& parentId) {
  return "{\r\n\"name\":\"" + JsonEscaped(name) + "\",\r\n\"parent\":{\"id\":\"" +
         JsonEscaped(parentId) + "\"}\r\n}";
}

// The name of a form field's "filename" parameter: its quotation marks and
// line ends would end the parameter or the header.
std::string FormFileName(const std::string& name) {
  std::string written;
  for (const char c : name) {
    if (c == '"') written += "%22";
    else if (c == '\r') written += "%0D";
    else if (c == '\n') written += "%0A";
    else written += c;
  }
  return written;
}

std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string ParentKey(const std::string& key) {
  const size_t slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

std::string ChildKey(const std::string& parent, const std::string& name) {
  return parent.empty() ? AsciiLower(name) : parent + "/" + AsciiLower(name);
}

// 0 filled, 1 skipped (no name), 2 unreadable.
int ReadEntry(const JsonMembers& item, CBoxEngine::Entry& entry) {
  entry = CBoxEngine::Entry{};
  if (!CJsonReply::GetString("name", item, entry.found.cFileName)) return 2;
  if (entry.found.cFileName.empty()) return 1;
  if (!CJsonReply::GetDateTime("modified_at", item, entry.found)) return 2;
  std::string type;
  CJsonReply::GetString("type", item, type);
  if (type == "folder") {
    entry.found.dwFileAttributes = kFileAttributeDirectory;
  } else {
    entry.found.dwFileAttributes = kFileAttributeNormal;
    if (!CJsonReply::GetSize("size", item, entry.found)) return 2;
  }
  return CJsonReply::GetString("id", item, entry.id) && !entry.id.empty() ? 0 : 2;
}

const JsonValue* Member(const JsonMembers& members, std::string_view name, JsonType type) {
  const auto found = members.find(name);
  return found != members.end() && found->second->type == type ? found->second.get() : nullptr;
}

uint64_t SizeOf(const FindData& found) {
  return (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

}  // namespace

std::string BoxPathKey(const std::string& path) {
  std::string key;
  for (const std::string& name : Names(path)) key = ChildKey(key, name);
  return key;
}

bool CBoxEngine::OpenInternetSession() {
  // What a session knew of the service's items may be stale in the next.
  m_Known.clear();
  m_Known[""] = Known{kRootId, true, false, {}};
  m_JustWritten.reset();
  return CJsonServiceEngine::OpenInternetSession();
}

bool CBoxEngine::Start(const std::string& host) {
  if (ConnectSecure(host)) return true;
  if (GetLastErrorText().empty()) SetErrorText("box::Start::unable_to_connect_remote_server");
  return false;
}

bool CBoxEngine::ApplyRequestHeaders(int32_t, const std::string&, HttpRequest& request) {
  // The token goes only to the hosts it was issued for.
  if (!m_pConnection) return false;
  const std::string host = AsciiLower(m_pConnection->Server().host);
  if (host != AsciiLower(m_strApiHost) && host != AsciiLower(m_strUploadHost)) return true;
  return request.AddHeader("Authorization: Bearer " + m_strAccessToken);
}

bool CBoxEngine::CheckServerReply(HttpRequest& request) {
  m_strServiceMessage.clear();
  m_strConflictId.clear();
  if (CHttpEngine::CheckServerReply(request)) return true;
  if (m_strFailedBody.empty()) {
    SetErrorText("box::CheckServerReply::zero_response");
    return false;
  }
  // A body that is no JSON keeps the status's text: an error is never blank.
  CJsonReply json;
  if (!json.Parse(m_strFailedBody)) return false;
  if (CJsonReply::GetString("message", json.Members(), m_strServiceMessage) &&
      !m_strServiceMessage.empty())
    SetErrorText(m_strServiceMessage);
  if (const JsonValue* context = Member(json.Members(), "context_info", JsonType::Object))
    if (const JsonValue* conflicts = Member(context->members, "conflicts", JsonType::Array);
        conflicts && !conflicts->elements.empty() &&
        conflicts->elements.front()->type == JsonType::Object)
      CJsonReply::GetString("id", conflicts->elements.front()->members, m_strConflictId);
  return false;
}

bool CBoxEngine::RenewAfterDenial() {
  if (m_dwStatusCode != 401 || m_nRenewals >= kRenewalLimit || !RefreshOAuthAccessToken()) {
    m_nRenewals = 0;
    return false;
  }
  ++m_nRenewals;
  return true;
}

bool CBoxEngine::RefreshOAuthAccessToken() {
  m_bRenewalRefused = false;
  bool renewed = false;
  if (Start(m_strWebHost)) {
    const auto request = OpenRequestVerb("POST", "/api/oauth2/token");
    const std::string body = "grant_type=refresh_token&client_id=" + ::UrlEncode(m_strClientId) +
                             "&client_secret=" + ::UrlEncode(m_strClientSecret) +
                             "&refresh_token=" + ::UrlEncode(m_strRefreshToken);
    std::string reply;
    if (request && request->AddHeader("Content-Type: application/x-www-form-urlencoded")) {
      InternetFileWrite(*request, body.data(), body.size());
      if (Exchange(*request, &reply)) {
        CJsonReply json;
        json.Parse(reply);
        std::string access, refresh;
        const bool hasAccess = CJsonReply::GetString("access_token", json.Members(), access);
        const bool hasRefresh = CJsonReply::GetString("refresh_token", json.Members(), refresh);
        if (hasAccess) m_strAccessToken = access;
        if (hasRefresh) m_strRefreshToken = refresh;
        renewed = hasAccess && hasRefresh && !access.empty();
        if (!renewed) SetErrorText("box::RefreshOAuthAccessToken::NoToken");
      } else if (m_dwStatusCode == 400 || m_dwStatusCode == 401) {
        // The service answered and said no: the sign-in is spent.
        m_bRenewalRefused = true;
        CJsonReply json;
        std::string code;
        if (json.Parse(m_strFailedBody) && CJsonReply::GetString("error", json.Members(), code) &&
            code == "invalid_grant")
          SetErrorText(
              "Authentication data has expired. Please authorize synchronizer for access to your "
              "Box storage again.");
      }
    }
  }
  return Start(m_strApiHost) && renewed;
}

bool CBoxEngine::DoRequestVerb(const std::string& verb, const std::string& path,
                               const std::string* body, std::string* reply) {
  for (;;) {
    const auto request = OpenRequestVerb(verb, path);
    if (!request || !ApplyRequestHeaders(kHttpGet, path, *request)) {
      if (!request) SetErrorText("box::Start::unable_to_connect_remote_server");
      return false;
    }
    if (body) {
      request->AddHeader("Content-Type: application/json");
      InternetFileWrite(*request, body->data(), body->size());
    }
    if (reply) reply->clear();
    if (Exchange(*request, reply)) {
      m_nRenewals = 0;
      return true;
    }
    if (!RenewAfterDenial()) return false;
  }
}

bool CBoxEngine::DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                           ISyncBuffer* reply) {
  const char* text = HttpVerbText(verb);
  if (!text) return false;
  std::string sent;
  if (body)
    if (const SyncByteArray bytes = SyncBufferToByteArray(body)) sent = bytes.View();
  std::string got;
  if (!DoRequestVerb(text, EncodeUrlPath(path, true), body ? &sent : nullptr,
                     reply ? &got : nullptr))
    return false;
  if (!reply || got.empty()) return true;
  uint64_t count = 0;
  return InternetFileReadBuffer(reply, count)(got);
}

bool CBoxEngine::GetUserInfo() {
  std::string reply;
  if (!DoRequestVerb("GET", "/2.0/users/me", nullptr, &reply)) return false;
  CJsonReply json;
  json.Parse(reply);
  FindData limit;
  m_nMaxUploadSize = CJsonReply::GetSize("max_upload_size", json.Members(), limit) && SizeOf(limit)
                         ? SizeOf(limit)
                         : kDefaultUploadLimit;
  return true;
}

bool CBoxEngine::ListFolder(const std::string& id, std::vector<Entry>& entries) {
  entries.clear();
  uint64_t offset = 0;
  for (;;) {
    std::string reply;
    const std::string path = ItemsPath(id) + (offset ? "&offset=" + std::to_string(offset) : "");
    if (!DoRequestVerb("GET", path, nullptr, &reply)) return false;
    CJsonReply json;
    const JsonValue* page =
        json.Parse(reply) ? Member(json.Members(), "entries", JsonType::Array) : nullptr;
    FindData total, at;
    const bool counted = CJsonReply::GetSize("total_count", json.Members(), total);
    if (!page || !counted) {
      SetErrorText("box::FindFirst::NoListing");
      return false;
    }
    // A page is the one asked for, and a listing reaches what it said it holds.
    if (CJsonReply::GetSize("offset", json.Members(), at) && SizeOf(at) != offset) {
      SetErrorText("box::FindFirst::PageOutOfOrder");
      return false;
    }
    for (const auto& element : page->elements) {
      Entry entry;
      const int read = element->type == JsonType::Object ? ReadEntry(element->members, entry) : 2;
      if (read == 2) {
        SetErrorText("box::FindFirst::UnreadableEntry");
        return false;
      }
      if (read == 0) entries.push_back(std::move(entry));
    }
    offset += page->elements.size();
    if (offset >= SizeOf(total)) return true;
    if (page->elements.empty()) {
      SetErrorText("box::FindFirst::ListingCutShort");
      return false;
    }
  }
}

bool CBoxEngine::GetItemById(const std::string& id, bool folder, Entry& entry) {
  std::string reply;
  if (!DoRequestVerb("GET", ItemPath(id, folder), nullptr, &reply)) return false;
  CJsonReply json;
  if (json.Parse(reply) && ReadEntry(json.Members(), entry) == 0) return true;
  SetErrorText("box::GetFileCharacteristicsByResourceID::UnreadableItem");
  return false;
}

bool CBoxEngine::CreateFolderIn(const std::string& name, const std::string& parentId,
                                Entry& made) {
  const std::string body = FolderBody(name, parentId.empty() ? kRootId : parentId);
  std::string reply;
  if (DoRequestVerb("POST", "/2.0/folders", &body, &reply)) {
    CJsonReply json;
    if (json.Parse(reply) && ReadEntry(json.Members(), made) == 0) return true;
    SetErrorText("box::CreateDir::UnreadableFolder");
    return false;
  }
  // A folder of that name is there already: it is taken, a file is not.
  if (m_dwStatusCode != 409 || m_strServiceMessage != kNameInUse || m_strConflictId.empty())
    return false;
  const std::string existing = m_strConflictId;
  if (GetItemById(existing, true, made)) return true;
  SetErrorText("box::CreateDir::NameTakenByFile");
  return false;
}

bool CBoxEngine::UpdateItem(const std::string& id, bool folder, const std::string& name,
                            const std::string& parentId, Entry* updated) {
  const std::string body = FolderBody(name, parentId);
  std::string reply;
  if (!DoRequestVerb("PUT", ItemPath(id, folder), &body, &reply)) return false;
  if (!updated) return true;
  CJsonReply json;
  return json.Parse(reply) && ReadEntry(json.Members(), *updated) == 0;
}

bool CBoxEngine::DeleteItem(const std::string& id, bool folder) {
  return DoRequestVerb("DELETE", ItemPath(id, folder) + (folder ? "?recursive=true" : ""),
                       nullptr, nullptr);
}

bool CBoxEngine::DownloadById(const std::string& id, const std::string& local) {
  const std::string path = "/2.0/files/" + id + "/content";
  for (;;) {
    const auto request = OpenRequestVerb("GET", path);
    if (!request || !ApplyRequestHeaders(kHttpGet, path, *request)) return false;
    bool opened = false;
    if (ExchangeIntoFile(*request, local, opened)) {
      m_nRenewals = 0;
      return true;
    }
    if (!opened) {
      SetErrorText("box::GetFile::OpenLocalFile");
      return false;
    }
    if (m_dwStatusCode >= 300 && m_dwStatusCode < 400) {
      m_nRenewals = 0;
      return FollowDownload(*request, local);
    }
    if (!RenewAfterDenial()) return false;
  }
}

bool CBoxEngine::FollowDownload(const HttpRequest& first, const std::string& local) {
  // The content's address authorises itself: it gets no credentials, and
  // only over https.
  std::optional<std::string> location = first.Header("Location");
  bool done = false;
  for (uint32_t hop = 0; !done; ++hop) {
    std::string host, path;
    if (hop == kRedirectLimit) {
      SetErrorText("box::GetFile::TooManyRedirects");
      break;
    }
    if (!location || !SplitHttpsAddress(*location, host, path)) {
      SetErrorText("box::GetFile::RedirectNotHttps");
      break;
    }
    if (!Start(host)) break;
    const auto request = OpenRequestVerb("GET", path);
    if (!request) break;
    bool opened = false;
    done = ExchangeIntoFile(*request, local, opened);
    if (done || m_dwStatusCode < 300 || m_dwStatusCode >= 400) break;
    location = request->Header("Location");
  }
  return Start(m_strApiHost) && done;
}

bool CBoxEngine::UploadInto(const std::string& local, const std::string& name,
                            const std::string& parentId, const std::string& replacedId,
                            Entry& made, InternetProgressFn progress, void* context) {
  for (;;) {
    bool broken = false;
    if (SendUpload(local, name, parentId, made, progress, context, broken)) {
      m_nRenewals = 0;
      return true;
    }
    // A connection that broke may have been cut after the service stored the
    // file: only a new item of the file's size counts as the upload.
    if (broken) {
      const std::string text = GetLastErrorText();
      if (FindUploaded(local, name, parentId, replacedId, made)) return true;
      SetErrorText(text);
      return false;
    }
    if (!RenewAfterDenial()) return false;
  }
}

bool CBoxEngine::SendUpload(const std::string& local, const std::string& name,
                            const std::string& parentId, Entry& made, InternetProgressFn progress,
                            void* context, bool& broken) {
  // The body's reader, opened anew when the body is sent again.
  auto file = std::make_shared<std::unique_ptr<LocalReader>>(std::make_unique<LocalReader>(local));
  uint64_t size = 0;
  if (!(*file)->Open() || !(*file)->Size(size)) {
    SetErrorText("box::PutFile::open_local_file");
    return false;
  }
  if (size > m_nMaxUploadSize) {
    SetErrorText(kTooLarge);
    return false;
  }
  if (!Start(m_strUploadHost)) return false;
  const std::string boundary = std::to_string(CurrentFileTime() + kYearOneToFileTimeEpoch);
  const std::string head = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"" +
                           FormFileName(name) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  const std::string tail = "\r\n--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"parent_id\"\r\n\r\n" +
                           parentId + "\r\n--" + boundary + "--";
  bool sent = false;
  std::string reply;
  if (const auto request = OpenRequestVerb("POST", "/api/2.0/files/content");
      request && ApplyRequestHeaders(kHttpPost, "", *request) &&
      request->AddHeader("Content-Type: multipart/form-data; boundary=\"" + boundary + "\"")) {
    // Head, the file in pieces, tail: one body of the announced length.
    auto state = std::make_shared<std::pair<uint64_t, std::string>>(0, std::string());
    const uint64_t total = head.size() + size + tail.size();
    request->SetBody(
        total,
        [=, this](char* into, size_t capacity) -> size_t {
          uint64_t& at = state->first;
          std::string& piece = state->second;
          if (at < head.size()) {
            const size_t n = std::min<uint64_t>(capacity, head.size() - at);
            std::copy_n(head.data() + at, n, into);
            at += n;
            return n;
          }
          if (at < head.size() + size) {
            if (!(*file)->Read(piece, std::min<uint64_t>(capacity, head.size() + size - at)) ||
                piece.empty())
              return SIZE_MAX;
            std::copy(piece.begin(), piece.end(), into);
            at += piece.size();
            uint64_t done = at - head.size();
            if (progress) progress(&size, &done, context);
            return piece.size();
          }
          const uint64_t from = at - head.size() - size;
          const size_t n = std::min<uint64_t>(capacity, tail.size() - from);
          std::copy_n(tail.data() + from, n, into);
          at += n;
          return n;
        },
        [state, file, local] {
          state->first = 0;
          *file = std::make_unique<LocalReader>(local);
          return (*file)->Open();
        });
    sent = Exchange(*request, &reply);
    // No answer, or one whose body broke off: the file may be stored.
    broken = !sent && (request->Status() == 0 || (request->Status() >= 200 && request->Status() < 300));
  }
  if (sent) {
    CJsonReply json;
    const JsonValue* entries =
        json.Parse(reply) ? Member(json.Members(), "entries", JsonType::Array) : nullptr;
    sent = false;
    for (size_t at = 0; entries && !sent && at < entries->elements.size(); ++at) {
      const JsonValue& element = *entries->elements[at];
      sent = element.type == JsonType::Object && ReadEntry(element.members, made) == 0 &&
             made.found.cFileName == name;
    }
    if (!sent) SetErrorText("box::PutFile::NoUploadedItem");
  }
  return Start(m_strApiHost) && sent;
}

bool CBoxEngine::FindUploaded(const std::string& local, const std::string& name,
                              const std::string& parentId, const std::string& replacedId,
                              Entry& made) {
  uint64_t size = 0;
  LocalReader file(local);
  std::vector<Entry> entries;
  if (!file.Open() || !file.Size(size) || !Start(m_strApiHost) || !ListFolder(parentId, entries))
    return false;
  for (Entry& entry : entries)
    if (AsciiLower(entry.found.cFileName) == AsciiLower(name) && !entry.IsFolder() &&
        entry.id != replacedId && SizeOf(entry.found) == size) {
      made = std::move(entry);
      return true;
    }
  return false;
}

// ---- Paths to identifiers ----

void CBoxEngine::Remember(const std::string& key, const Entry& entry) {
  Known& known = m_Known[key];
  if (known.id != entry.id || known.folder != entry.IsFolder()) {
    Forget(key);
    m_Known[key] = Known{entry.id, entry.IsFolder(), false, {}};
  }
  m_Known[key].name = entry.found.cFileName;
}

void CBoxEngine::Forget(const std::string& key) {
  if (key.empty()) {
    m_Known.clear();
    m_Known[""] = Known{kRootId, true, false, {}};
    return;
  }
  m_Known.erase(key);
  const std::string below = key + "/";
  if (m_JustWritten && (m_JustWritten->first == key || m_JustWritten->first.starts_with(below)))
    m_JustWritten.reset();
  for (auto it = m_Known.lower_bound(below); it != m_Known.end() && it->first.starts_with(below);)
    it = m_Known.erase(it);
}

void CBoxEngine::Rename(const std::string& from, const std::string& to) {
  std::vector<std::pair<std::string, Known>> moved;
  const std::string below = from + "/";
  for (auto it = m_Known.lower_bound(from); it != m_Known.end(); ++it) {
    if (it->first != from && !it->first.starts_with(below)) break;
    moved.emplace_back(to + it->first.substr(from.size()), it->second);
  }
  Forget(from);
  Forget(to);
  for (auto& [key, known] : moved) m_Known[key] = known;
}

CBoxEngine::Lookup CBoxEngine::Failure() {
  m_bNotFound = false;
  return Lookup::Failed;
}

CBoxEngine::Lookup CBoxEngine::Learn(const std::string& key, const std::string& id) {
  std::vector<Entry> entries;
  if (!ListFolder(id, entries)) return m_dwStatusCode == 404 ? Lookup::Missing : Failure();
  std::set<std::string> listed;
  for (const Entry& entry : entries) {
    const std::string child = ChildKey(key, entry.found.cFileName);
    listed.insert(child);
    Remember(child, entry);
  }
  // Children met before and no longer listed are gone.
  std::vector<std::string> gone;
  const std::string below = key.empty() ? "" : key + "/";
  for (auto it = m_Known.lower_bound(below); it != m_Known.end() && it->first.starts_with(below);
       ++it)
    if (!it->first.empty() && it->first.find('/', below.size()) == std::string::npos &&
        !listed.contains(it->first))
      gone.push_back(it->first);
  for (const std::string& child : gone) Forget(child);
  m_Known[key].complete = true;
  return Lookup::Found;
}

CBoxEngine::Lookup CBoxEngine::Resolve(const std::string& path, Known& item) {
  m_bNotFound = false;
  std::string key;
  for (const std::string& name : Names(path)) {
    const std::string child = ChildKey(key, name);
    if (!m_Known.contains(child)) {
      const Known parent = m_Known[key];
      if (!parent.folder) {
        m_bNotFound = true;
        return Lookup::Missing;
      }
      if (!parent.complete) {
        const Lookup learnt = Learn(key, parent.id);
        if (learnt == Lookup::Failed) return learnt;
        // The folder's identifier is stale: it is looked for afresh once.
        if (learnt == Lookup::Missing) {
          if (key.empty()) return Failure();
          Forget(key);
          m_Known[ParentKey(key)].complete = false;
          return ResolveAfresh(path, item);
        }
      }
      if (!m_Known.contains(child)) {
        m_bNotFound = true;
        return Lookup::Missing;
      }
    }
    key = child;
  }
  item = m_Known[key];
  return Lookup::Found;
}

CBoxEngine::Lookup CBoxEngine::ResolveAfresh(const std::string& path, Known& item) {
  // Everything from the root down is listed anew; a second stale answer
  // fails rather than loops.
  const std::string key = BoxPathKey(path);
  for (std::string at = key;; at = ParentKey(at)) {
    m_Known[at].complete = false;
    if (at.empty()) break;
  }
  Forget(key);
  std::string walked;
  for (const std::string& name : Names(path)) {
    const Known parent = m_Known[walked];
    if (!parent.folder) {
      m_bNotFound = true;
      return Lookup::Missing;
    }
    if (!parent.complete && Learn(walked, parent.id) != Lookup::Found) return Failure();
    walked = ChildKey(walked, name);
    if (!m_Known.contains(walked)) {
      m_bNotFound = true;
      return Lookup::Missing;
    }
  }
  item = m_Known[walked];
  return Lookup::Found;
}

bool CBoxEngine::GetItemIdByPath(const std::string& path, std::string& id) {
  Known item;
  if (Resolve(path, item) != Lookup::Found) return false;
  id = item.id;
  return !id.empty();
}

// ---- The backends' calls by path ----

bool CBoxEngine::GetFile(const std::string& remote, const std::string& local, InternetProgressFn,
                         void*) {
  m_JustWritten.reset();
  Known item;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Lookup found = attempt ? ResolveAfresh(remote, item) : Resolve(remote, item);
    if (found == Lookup::Missing) SetErrorText("box::GetFile::NotFound");
    if (found != Lookup::Found) return false;
    if (item.folder) {
      SetErrorText("box::GetFile::IsFolder");
      return false;
    }
    if (DownloadById(item.id, local)) return true;
    if (m_dwStatusCode != 404) return false;
  }
  return false;
}

bool CBoxEngine::GetFileCharacteristicsByPath(const std::string& path, FindData& found) {
  const std::string key = BoxPathKey(path);
  if (m_JustWritten && m_JustWritten->first == key) {
    found = m_JustWritten->second;
    m_JustWritten.reset();
    return true;
  }
  m_JustWritten.reset();
  Known item;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Lookup looked = attempt ? ResolveAfresh(path, item) : Resolve(path, item);
    if (looked == Lookup::Missing) {
      m_bNotFound = true;
      SetErrorText("box::GetFileCharacteristicsByResourceID::NotFound");
    }
    if (looked != Lookup::Found) return false;
    Entry entry;
    if (key.empty()) {
      found = FindData{};
      found.dwFileAttributes = kFileAttributeDirectory;
      return true;
    }
    if (GetItemById(item.id, item.folder, entry)) {
      found = entry.found;
      return true;
    }
    if (m_dwStatusCode != 404) return false;
  }
  return false;
}

bool CBoxEngine::CreateDir(const std::string& path) {
  std::string key;
  for (const std::string& name : Names(path)) {
    const std::string child = ChildKey(key, name);
    Known item;
    const Lookup found = Resolve(child, item);
    if (found == Lookup::Failed) return false;
    if (found == Lookup::Found) {
      if (!item.folder) {
        SetErrorText("box::CreateDir::NameTakenByFile");
        return false;
      }
    } else {
      Entry made;
      if (!CreateFolderIn(name, m_Known[key].id, made)) return false;
      Remember(child, made);
      m_Known[child].complete = m_strConflictId.empty();
    }
    key = child;
  }
  return true;
}

HRESULT CBoxEngine::FindFirst(const std::string& folder, FindData& found,
                              std::unique_ptr<InternetListing>& listing) {
  found = FindData{};
  listing.reset();
  Known item;
  const Lookup looked = Resolve(folder, item);
  if (looked == Lookup::Missing) return S_OK;  // a folder not made yet reads empty
  if (looked == Lookup::Failed) return E_FAIL;
  if (!item.folder) {
    SetErrorText("box::FindFirst::NotAFolder");
    return E_FAIL;
  }
  const std::string key = BoxPathKey(folder);
  std::vector<Entry> entries;
  if (!ListFolder(item.id, entries)) {
    if (m_dwStatusCode != 404) return E_FAIL;
    if (ResolveAfresh(folder, item) != Lookup::Found) return m_bNotFound ? S_OK : E_FAIL;
    if (!ListFolder(item.id, entries)) return E_FAIL;
  }
  auto whole = std::make_unique<WholeListing>();
  for (Entry& entry : entries) {
    Remember(ChildKey(key, entry.found.cFileName), entry);
    whole->entries.push_back(std::move(entry.found));
  }
  m_Known[key].complete = true;
  return WholeListing::Begin(std::move(whole), found, listing);
}

HRESULT CBoxEngine::FindNext(InternetListing& listing, FindData& found) {
  return WholeListing::Next(listing, found);
}

HRESULT CBoxEngine::RemoveFile(const std::string& path) {
  m_JustWritten.reset();
  Known item;
  const Lookup found = Resolve(path, item);
  if (found == Lookup::Missing) return S_OK;
  if (found == Lookup::Failed || BoxPathKey(path).empty()) return E_FAIL;
  if (!DeleteItem(item.id, item.folder) && m_dwStatusCode != 404) return E_FAIL;
  Forget(BoxPathKey(path));
  return S_OK;
}

bool CBoxEngine::RemoveDirectory(const std::string& path) { return RemoveFile(path) == S_OK; }

bool CBoxEngine::MoveFile(const std::string& from, const std::string& to) {
  m_JustWritten.reset();
  const std::vector<std::string> names = Names(to);
  if (names.empty()) return false;
  Known item, parent;
  if (Resolve(from, item) != Lookup::Found) {
    if (m_bNotFound) SetErrorText("box::MoveFile::NotFound");
    return false;
  }
  const std::string parentPath = to.substr(0, to.rfind('/') == std::string::npos ? 0 : to.rfind('/'));
  if (Resolve(parentPath, parent) != Lookup::Found || !parent.folder) {
    if (m_bNotFound) SetErrorText("box::MoveFile::NoTargetFolder");
    return false;
  }
  // The destination's name goes with the move: a move renames too.
  Entry moved;
  if (!UpdateItem(item.id, item.folder, names.back(), parent.id, &moved)) return false;
  Rename(BoxPathKey(from), BoxPathKey(to));
  Remember(BoxPathKey(to), moved);
  m_Known[BoxPathKey(to)].complete = item.complete;
  return true;
}

bool CBoxEngine::PutFile(const std::string& local, const std::string& remote,
                         InternetProgressFn progress, void* context) {
  m_JustWritten.reset();
  const std::vector<std::string> names = Names(remote);
  if (names.empty()) return false;
  const std::string key = BoxPathKey(remote);
  const std::string parentKey = ParentKey(key);
  Known parent, old;
  const size_t slash = remote.rfind('/');
  if (Resolve(slash == std::string::npos ? "" : remote.substr(0, slash), parent) != Lookup::Found ||
      !parent.folder) {
    if (m_bNotFound) SetErrorText("box::PutFile::NoParentFolder");
    return false;
  }
  const Lookup existing = Resolve(remote, old);
  if (existing == Lookup::Failed) return false;
  if (existing == Lookup::Found) {
    if (old.folder) {
      SetErrorText("box::PutFile::NameTakenByFolder");
      return false;
    }
    return Replace(local, key, names.back(), parent.id, old, progress, context);
  }
  Entry made;
  if (UploadInto(local, names.back(), parent.id, "", made, progress, context)) {
    Remember(key, made);
    m_JustWritten.emplace(key, made.found);
    return true;
  }
  // An item of that name came from elsewhere: it is replaced as ours would be.
  if (m_dwStatusCode == 409 && !m_strConflictId.empty()) {
    Entry item;
    if (!GetItemById(m_strConflictId, false, item)) return false;
    const Known theirs{item.id, false, false, item.found.cFileName};
    return Replace(local, key, names.back(), parent.id, theirs, progress, context);
  }
  return false;
}

bool CBoxEngine::Replace(const std::string& local, const std::string& key,
                         const std::string& name, const std::string& parentId, const Known& old,
                         InternetProgressFn progress, void* context) {
  // The old file steps aside in its folder until the new one is whole.
  const std::string aside = old.name + "." + std::to_string(CurrentFileTime()) + ".replaced";
  if (!UpdateItem(old.id, false, aside, parentId, nullptr)) return false;
  Forget(key);
  Entry made;
  if (!UploadInto(local, name, parentId, old.id, made, progress, context)) {
    const std::string text = GetLastErrorText();
    if (UpdateItem(old.id, false, old.name, parentId, nullptr))
      m_Known[key] = old;
    SetErrorText(text);
    return false;
  }
  Remember(key, made);
  if (!DeleteItem(old.id, false) && m_dwStatusCode != 404) {
    SetErrorText("The replaced file \"" + aside + "\" could not be deleted: " + GetLastErrorText());
    return false;
  }
  m_JustWritten.emplace(key, made.found);
  return true;
}

}  // namespace qv
