/*
 * Turns storage calls into Graph requests that name items by path below the drive's root, and
 * reads the JSON replies back into FindData records. Most calls go out through DoRequestVerb;
 * CreateDir, the removals and FindFirst then look at the status and service error code to turn
 * some failures into success. An upload makes the parent folders, opens a session and sends chunks
 * to the host it names. The connection is shared, so PutSession has to bring it back to the Graph
 * host before another call uses it.
 */
#include "net/OneDriveEngine.h"

#include <charconv>
#include <set>
#include <string_view>
#include <vector>

#include "net/HttpsAddress.h"
#include "net/JsonReply.h"
#include "net/JsonText.h"
#include "net/LocalFile.h"
#include "platform/FindData.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr const char* kOneDriveUnavailable =
    "OneDrive service is unavailable at the moment. Please try to synchronize again later";

std::string ItemPath(CHttpEngine& engine, const std::string& path) {
  return "/v1.0/me/drive/root:/" + engine.EncodeUrlPath(path);
}

// "" for the root, else ":/a/b:" for the folder's children.
std::string ChildrenPath(CHttpEngine& engine, std::string folder) {
  // The folder now ends in "/", with the root as "/" alone. That last slash is dropped again
  // below, because the colon has to follow the name directly, as in "a/b:/children".
  CHttpEngine::FolderPath(folder, true);
  if (folder == "/") return "/v1.0/me/drive/root/children";
  folder.pop_back();
  return "/v1.0/me/drive/root:/" + engine.EncodeUrlPath(folder) + ":/children";
}

// 0 filled, 2 unreadable, 1 skipped.
int ReadItem(const JsonMembers& item, FindData& found) {
  // Tested before the name, so a deleted entry without one is skipped and does not fail the whole
  // listing.
  if (item.contains("deleted")) return 1;
  std::string name;
  if (!CJsonReply::GetString("name", item, name)) return 2;
  if (name.empty()) return 1;
  found = FindData{};
  found.cFileName = name;
  if (!CJsonReply::GetDateTime("lastModifiedDateTime", item, found)) return 2;
  // The size is read for files only. An item with neither member still returns 0, with the
  // attributes of a fresh FindData.
  if (item.contains("folder")) {
    found.dwFileAttributes = kFileAttributeDirectory;
  } else if (item.contains("file")) {
    found.dwFileAttributes = kFileAttributeNormal;
    if (!CJsonReply::GetSize("size", item, found)) return 2;
  }
  return 0;
}

// Bytes of an upload the service still expects: [start, end).
struct ExpectedSpan {
  uint64_t start = 0;
  uint64_t end = 0;
};

enum class Expected { Named, Unnamed, Unreadable };

// True only when the whole text is one decimal number that fits 64 bits: "12" passes, while "",
// "12x" and "-5" fail.
bool ReadOffset(std::string_view text, uint64_t& offset) {
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), offset);
  return !text.empty() && error == std::errc() && stop == text.data() + text.size();
}

// The first span of the reply's "nextExpectedRanges" ("start-end" or
// "start-", the lowest start first). Unnamed without the member or with an
// empty list; unreadable when a range is no range of the file's bytes.
Expected ReadExpectedSpan(const std::string& reply, uint64_t size, ExpectedSpan& first) {
  // In the Unnamed case `first` stays untouched. PutSession relies on this, having set it to the
  // bytes after the chunk just sent.
  CJsonReply json;
  json.Parse(reply);
  const auto ranges = json.Members().find("nextExpectedRanges");
  if (ranges == json.Members().end() ||
      (ranges->second->type == JsonType::Array && ranges->second->elements.empty()))
    return Expected::Unnamed;
  if (ranges->second->type != JsonType::Array) return Expected::Unreadable;
  // Starts above every valid span, as an accepted one begins before the file's end, so the first
  // span read replaces it.
  first.start = size;
  for (const auto& range : ranges->second->elements) {
    if (range->type != JsonType::String) return Expected::Unreadable;
    const std::string_view text = range->text;
    const size_t dash = text.find('-');
    ExpectedSpan span;
    if (dash == std::string_view::npos || !ReadOffset(text.substr(0, dash), span.start))
      return Expected::Unreadable;
    // A range without an end runs to the end of the file. For a size of 100, "26-" gives [26, 100)
    // and "0-25" gives [0, 26).
    span.end = size;
    if (dash + 1 < text.size()) {
      // The service's end is inclusive, so it may be size - 1 at most. Testing before the
      // increment also keeps that from overflowing.
      if (!ReadOffset(text.substr(dash + 1), span.end) || span.end >= size) return Expected::Unreadable;
      ++span.end;
    }
    if (span.start >= span.end) return Expected::Unreadable;
    if (span.start < first.start) first = span;
  }
  return Expected::Named;
}

}  // namespace

// True without the header is no failure: a chunk sent while connected to the upload host goes out
// without a token. Host names are compared in lower case because their case has no meaning.
bool COneDriveEngine::ApplyRequestHeaders(int32_t, const std::string&, HttpRequest& request) {
  // The token goes only to the Graph host it was issued for.
  if (!m_pConnection || AsciiLower(m_pConnection->Server().host) != AsciiLower(ApiHost()))
    return true;
  return request.AddHeader("Authorization: Bearer " + AccessToken());
}

bool COneDriveEngine::CheckServerReply(HttpRequest& request) {
  if (CJsonServiceEngine::CheckServerReply(request)) return true;
  if (m_dwStatusCode == 500 || m_dwStatusCode == 503)
    SetErrorText(kOneDriveUnavailable);
  else
    ReadServiceError();
  return false;
}

bool COneDriveEngine::IsNotFoundFailure() {
  return m_dwStatusCode == 404 && m_ServiceError.code == "itemNotFound";
}

bool COneDriveEngine::TypesAsJson(const std::string& verb, bool) const {
  return verb == "PUT" || verb == "POST" || verb == "PATCH";
}

bool COneDriveEngine::GetFile(const std::string& remote, const std::string& local,
                              InternetProgressFn, void*) {
  // The whole path is encoded name by name, its two colons too. The
  // content's own address authorises itself: it gets no credentials, and
  // only over https. Its answer is the content or a failure, never a second
  // redirect.
  return DownloadFollowing(EncodeUrlPath("/v1.0/me/drive/root:/" + remote + ":/content"), local,
                           {1, false, "onedrive::GetFile::RedirectNotHttps"});
}

bool COneDriveEngine::PutFile(const std::string& local, const std::string& remote,
                              InternetProgressFn progress, void* context) {
  // Renewing may run this again after a token renewal, so each attempt opens and measures the file
  // and creates the parents from the start.
  return Renewing([&] {
    LocalReader file(local);
    uint64_t size = 0;
    if (!file.Open() || !file.Size(size)) {
      SetErrorText("onedrive::PutFile::OpenLocalFile");
      return Attempt::Failed;
    }
    const size_t slash = remote.rfind('/');
    if (slash != std::string::npos && !CreateDir(remote.substr(0, slash))) {
      SetErrorText("onedrive::PutFile::CreateParent");
      return Attempt::Failed;
    }
    // An empty file has no byte for a Content-Range to name, and the session loop takes an empty
    // chunk for a read error, so it goes as one plain PUT.
    if (size == 0)
      return RenewableUnless(UploadFile(kHttpPut, local, ItemPath(*this, remote) + ":/content",
                                        false, progress, context));
    bool denied = false;
    if (PutSession(local, remote, progress, context, denied)) return Attempt::Done;
    return denied ? Attempt::Renewable : Attempt::Failed;
  });
}

bool COneDriveEngine::PutSession(const std::string& local, const std::string& remote,
                                 InternetProgressFn progress, void* context, bool& denied) {
  const std::string body = R"({"item":{"@microsoft.graph.conflictBehavior":"replace"}})";
  std::string reply;
  if (!DoRequestVerb("POST", ItemPath(*this, remote) + ":/createUploadSession", &body, &reply)) {
    SetErrorText("onedrive::PutFile::CreateUploadSession");
    return false;
  }
  CJsonReply json;
  json.Parse(reply);
  std::string url;
  CJsonReply::GetString("uploadUrl", json.Members(), url);
  // The session's address authorises itself; only https is taken.
  std::string host, path;
  if (!SplitHttpsAddress(url, host, path)) {
    SetErrorText("onedrive::PutFile::GetUploadURL");
    return false;
  }
  bool sent = false;
  if (!Reconnect(host)) {
    SetErrorText("onedrive::PutFile::Reconnect");
  } else {
    LocalReader file(local);
    uint64_t size = 0;
    sent = file.Open() && file.Size(size);
    // Each chunk goes where the service asks next: it may have taken less
    // than it was sent, or hold bytes of the file already.
    ExpectedSpan next{0, size};
    uint32_t stalled = 0;
    std::string chunk, answer;
    for (bool made = false; sent && !made;) {
      // A chunk is the smaller of kChunkSize and the rest of the span: 20,000,000 bytes go as
      // 0-8388607, 8388608-16777215 and 16777216-19999999. An empty read, as from a file that has
      // shrunk meanwhile, fails the upload.
      if (!file.Seek(next.start) ||
          !file.Read(chunk, std::min(kChunkSize, next.end - next.start)) || chunk.empty()) {
        SetErrorText("onedrive::PutFile::ReadLocalFile");
        sent = false;
        break;
      }
      const uint64_t position = next.start;
      const uint64_t end = position + chunk.size();
      const auto request = OpenRequestVerb("PUT", path);
      sent = request && request->AddHeader("Content-Range: bytes " + std::to_string(position) +
                                           "-" + std::to_string(end - 1) + "/" +
                                           std::to_string(size));
      if (!sent) break;
      InternetFileWrite(*request, chunk.data(), chunk.size());
      sent = Exchange(*request, answer);
      if (!sent) {
        // Asked before the closing Reconnect, while the status is still the chunk's. It makes
        // PutFile start over with a new session.
        denied = IsDenial();
        break;
      }
      // Holds when a 202 names no range: the upload carries on right after this chunk.
      next = {end, size};
      // Any answer but "more expected" to the file's last bytes is the item made.
      made = request->Status() != 202 && end == size;
      if (request->Status() == 202) {
        const Expected expected = ReadExpectedSpan(answer, size, next);
        if (expected == Expected::Unreadable) {
          SetErrorText("onedrive::PutFile::UnreadableExpectedRanges");
          sent = false;
          break;
        }
        // More expected with nothing named after the last byte, or a chunk
        // asked for again and again, and the service will not hold the file.
        stalled = next.start > position ? 0 : stalled + 1;
        // A next start beyond this chunk's own resets the count, however small the gain. If the
        // service keeps asking for offset 0 after chunks sent from 0, the count goes 1, 2, 3 and
        // the third answer ends the upload.
        if ((expected == Expected::Unnamed && end == size) || stalled >= kStalledChunkLimit) {
          SetErrorText("onedrive::PutFile::UploadIncomplete");
          sent = false;
          break;
        }
      }
      if (progress) progress(&size, &next.start, context);
    }
  }
  // Reconnect stands first so that it runs whatever `sent` says: later calls expect the Graph host
  // and would go without a token elsewhere. Failing to get back fails the upload too.
  return Reconnect(ApiHost()) && sent;
}

bool COneDriveEngine::MoveItem(const std::string& from, const std::string& to) {
  // A target of "a/b.txt" sends parent "a" and name "b.txt"; without a slash the parent is the
  // root. Both go into the JSON body, so they are escaped for JSON and not for a URL.
  const size_t slash = to.rfind('/');
  const std::string parent = slash == std::string::npos ? "" : to.substr(0, slash);
  const std::string name = slash == std::string::npos ? to : to.substr(slash + 1);
  const std::string body = R"({"parentReference":{"path":"/drive/root:/)" + JsonEscaped(parent) +
                           R"("},"name":")" + JsonEscaped(name) + "\"}";
  return DoRequestVerb("PATCH", ItemPath(*this, from), &body, nullptr);
}

bool COneDriveEngine::RemoveDirectory(const std::string& path) {
  return DoRequestVerb("DELETE", ItemPath(*this, path), nullptr, nullptr) || IsNotFoundFailure();
}

HRESULT COneDriveEngine::RemoveFile(const std::string& path) {
  return RemoveDirectory(path) ? S_OK : E_FAIL;
}

// Works from the top down: "a/b/c" posts "a" into the root, "b" into "/a" and "c" into "/a/b".
// Empty names from leading or doubled slashes are passed over. A failed level does not stop the
// later ones, but the result is false.
bool COneDriveEngine::CreateDir(const std::string& path) {
  std::string parent;
  bool present = true;
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    const std::string body = R"({"name":")" + JsonEscaped(name) +
                             R"(","folder": { },"@microsoft.graph.conflictBehavior":"fail"})";
    std::string reply;
    // With "fail" the service refuses a name in use instead of renaming or replacing, and that
    // refusal counts as present.
    const bool made = DoRequestVerb("POST", ChildrenPath(*this, parent), &body, &reply) ||
                      m_ServiceError.code == "nameAlreadyExists";
    present = present && made;
    parent += "/" + name;
  }
  return present;
}

HRESULT COneDriveEngine::FindFirst(const std::string& folder, FindData& found,
                                   std::unique_ptr<InternetListing>& listing) {
  // Cleared first, because a folder that is not there returns S_OK with just this: an empty record
  // and no listing.
  found = FindData{};
  listing.reset();
  auto pages = std::make_unique<WholeListing>();
  std::string path = ChildrenPath(*this, folder);
  std::set<std::string> asked;
  // The closing "/" is part of the test: without it a longer host name that begins like the Graph
  // host would pass.
  const std::string graph = "https://" + AsciiLower(ApiHost()) + "/";
  for (;;) {
    asked.insert(path);
    std::string reply;
    if (!DoRequestVerb("GET", path, nullptr, &reply)) return IsNotFoundFailure() ? S_OK : E_FAIL;
    CJsonReply json;
    const auto value = json.Parse(reply) ? json.Members().find("value") : json.Members().end();
    if (value == json.Members().end() || value->second->type != JsonType::Array) {
      SetErrorText("onedrive::FindFirst::NoListing");
      return E_FAIL;
    }
    for (const auto& element : value->second->elements) {
      if (element->type != JsonType::Object) {
        SetErrorText("onedrive::FindFirst::UnreadableEntry");
        return E_FAIL;
      }
      FindData entry;
      const int read = ReadItem(element->members, entry);
      if (read == 2) {
        SetErrorText("onedrive::FindFirst::UnreadableEntry");
        return E_FAIL;
      }
      if (read == 0) pages->entries.push_back(std::move(entry));
    }
    std::string next;
    CJsonReply::GetString("@odata.nextLink", json.Members(), next);
    // No link marks the last page. Otherwise the link is absolute and only its path is asked for,
    // slash included: with host h.example the prefix has 18 characters and the path begins at
    // index 17. Only the comparison is in lower case; the path keeps its own.
    if (next.empty()) break;
    // A page is only taken from the Graph host, and never twice.
    if (!AsciiLower(next).starts_with(graph) ||
        asked.contains(path = next.substr(graph.size() - 1))) {
      SetErrorText("onedrive::FindFirst::BadNextLink");
      return E_FAIL;
    }
  }
  return WholeListing::Begin(std::move(pages), found, listing);
}

HRESULT COneDriveEngine::FindNext(InternetListing& listing, FindData& found) {
  return WholeListing::Next(listing, found);
}

bool COneDriveEngine::GetFileCharacteristicsByPath(const std::string& path, FindData& found) {
  std::string reply;
  if (!DoRequestVerb("GET", ItemPath(*this, path), nullptr, &reply)) return false;
  CJsonReply json;
  // A deleted or nameless item, which a listing would skip, is a failure here.
  return json.Parse(reply) && ReadItem(json.Members(), found) == 0;
}

}  // namespace qv
