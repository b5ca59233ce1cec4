/*
 * Turns file operations into POST requests of two kinds. Listing, moving, deleting and the like go
 * through PostJson on the API host, with their arguments in a JSON body. GetFile and PutFile move
 * the engine's one connection to the content host with Start(true), send their arguments in a
 * header, and go back with Start(false) before they return, because the JSON calls count on the
 * API host being connected. CheckServerReply keeps the service's code of a failure, and ConflictIs
 * reads it, so ConflictIs has to be asked right after the failed call.
 */
#include "net/DropboxEngine.h"

#include <algorithm>
#include <vector>

#include "net/JsonReply.h"
#include "net/JsonText.h"
#include "net/LocalFile.h"
#include "platform/FindData.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr const char* kDropboxUnavailable =
    "Dropbox service is unavailable at the moment. Please try to synchronize again later";

// Written in lower case because PutFile lowers the name before it compares; an entry with a
// capital would never match.
constexpr const char* kIgnored[] = {"desktop.ini", "thumbs.db", ".ds_store",
                                    "icon\r",      "dropbox",   ".dropbox.attr"};

// 0 filled, 1 skipped (an empty name in a listing), 2 unreadable.
int ReadDropboxEntry(const JsonMembers& entry, FindData& found, bool listed) {
  std::string name;
  if (!CJsonReply::GetString("name", entry, name)) return 2;
  if (name.empty()) return listed ? 1 : 2;
  found = FindData{};
  found.cFileName = name;
  std::string tag;
  if (CJsonReply::GetString(".tag", entry, tag) && tag == "folder") {
    // A folder is done here: its date and size stay at zero, as they are not looked for.
    found.dwFileAttributes = kFileAttributeDirectory;
    return 0;
  }
  found.dwFileAttributes = kFileAttributeNormal;
  return CJsonReply::GetDateTime("server_modified", entry, found) &&
                 CJsonReply::GetSize("size", entry, found)
             ? 0
             : 2;
}

std::string PathBody(const std::string& path) {
  return R"({"path": ")" + JsonEscaped(DropboxApiPath(path)) + "\"}";
}

}  // namespace

// "Docs/a.txt" becomes "/Docs/a.txt"; the empty root and a path that already starts with "/" stay
// as they are.
std::string DropboxApiPath(const std::string& path) {
  return path.empty() || path.starts_with('/') ? path : "/" + path;
}

bool CDropboxEngine::Start(bool content) {
  if (ConnectSecure(content ? Host("content") : ApiHost())) return true;
  SetErrorText("drb::Start::unable_to_connect_remote_server");
  return false;
}

bool CDropboxEngine::CheckServerReply(HttpRequest& request) {
  // Status 500 and above gets a fixed text and 401 is recorded as an expired sign-in; only the
  // other failures have their body read for a code. The user's message is preferred as the error
  // text, then the code, and with neither the text already set remains.
  if (CJsonServiceEngine::CheckServerReply(request)) return true;
  if (m_dwStatusCode >= 500) {
    SetErrorText(kDropboxUnavailable);
  } else if (m_dwStatusCode == 401) {
    RecordExpiredSignIn();
  } else {
    // The "error_summary" is the service's code of the conflict.
    CJsonReply json;
    if (json.Parse(FailedBody())) {
      CJsonReply::GetString("error_summary", json.Members(), m_ServiceError.code);
      if (CJsonReply::GetString("user_message", json.Members(), m_ServiceError.message) &&
          !m_ServiceError.message.empty())
        SetErrorText(m_ServiceError.message);
      else if (!m_ServiceError.code.empty())
        SetErrorText(m_ServiceError.code);
    }
  }
  return false;
}

// Compares the start only, since the service appends more to its summary: "path/not_found/.."
// matches "path/not_found". The status is tested too, so a code from a reply other than a 409 does
// not count.
bool CDropboxEngine::ConflictIs(std::string_view summary) const {
  return m_dwStatusCode == 409 && m_ServiceError.code.starts_with(summary);
}

bool CDropboxEngine::IsNotFoundFailure() {
  return ConflictIs("path/not_found") || ConflictIs("path_lookup/not_found");
}

// For the JSON calls only: the file transfers add their own headers, as their bodies are not JSON.
bool CDropboxEngine::ApplyRequestHeaders(int32_t, const std::string&, HttpRequest& request) {
  request.AddHeader("Content-Type: application/json");
  return request.AddHeader("Authorization: Bearer " + AccessToken());
}

bool CDropboxEngine::PostJson(const std::string& path, const std::string& json,
                              std::string* reply) {
  const auto request = OpenRequest(kHttpPost, path);
  if (!request) return false;
  if (!ApplyRequestHeaders(kHttpPost, path, *request)) {
    SetErrorText("db::DoRequest::ApplyRequestHeaders");
    return false;
  }
  InternetFileWrite(*request, json.data(), json.size());
  // Without a place for the reply only success is reported, which is enough for moving, deleting
  // and creating.
  return reply ? Exchange(*request, *reply) : Exchange(*request);
}

bool CDropboxEngine::DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                               ISyncBuffer* reply) {
  // The API calls here are all POST, so another verb is refused before anything is sent.
  if (verb != kHttpPost) return false;
  return ExchangeBuffers(verb, body, reply,
                         [&](const char*, const std::string* sent, std::string* got) {
                           // A request without a body is sent with an empty one.
                           return PostJson(path, sent ? *sent : std::string(), got);
                         });
}

bool CDropboxEngine::GetFile(const std::string& remote, const std::string& local,
                             InternetProgressFn, void*) {
  if (!Start(true)) {
    SetErrorText("drb::GetFile::Reconnect");
    // Even a failed switch goes back to the API host, or the next JSON call would find the wrong
    // connection or none.
    Start(false);
    return false;
  }
  bool done = false;
  if (const auto request = OpenRequest(kHttpPost, "/2/files/download")) {
    request->AddHeader("Authorization: Bearer " + AccessToken());
    // The path travels in a header, hence the ASCII form of the escaping; the JSON bodies use
    // JsonEscaped instead.
    request->AddHeader(R"(Dropbox-API-Arg: {"path": ")" +
                       JsonEscapedAscii(DropboxApiPath(remote)) + "\"}");
    if (const LocalFile file = LocalFile::ForDownload(local))
      done = ExchangeInto(*request, file);
    else
      SetErrorText("drb::GetFile::OpenLocalFile");
  }
  // Start(false) stands first so that it also runs after a failed transfer. The request has ended
  // with its block by then. If the way back fails, the call fails too, even when the file has
  // arrived.
  return Start(false) && done;
}

bool CDropboxEngine::PutFile(const std::string& local, const std::string& remote,
                             InternetProgressFn progress, void* context) {
  const size_t slash = remote.rfind('/');
  // Only the last part of the path is compared: "Docs/Thumbs.db" gives "thumbs.db" and is refused
  // before any request.
  const std::string name = AsciiLower(slash == std::string::npos ? remote : remote.substr(slash + 1));
  for (const char* ignored : kIgnored) {
    if (name == ignored) {
      SetErrorText("The file could not be uploaded because it is in Dropbox ignore list");
      return false;
    }
  }
  // Tried before the connection moves, so a missing local file costs no reconnect. Upload opens
  // the file again for itself.
  if (!LocalReader(local).Open()) {
    SetErrorText("drb::PutFile::open_local_file");
    return false;
  }
  if (!Start(true)) {
    SetErrorText("drb::PutFile::Reconnect");
    Start(false);
    return false;
  }
  const bool done = Upload(local, remote, progress, context);
  return Start(false) && done;
}

// Sends the file through an upload session: the first request starts it and returns its
// identifier, later ones append, and "finish" gives the file its path. With 10,000,000 bytes the
// pieces are 4,194,304, 4,194,304 and 1,611,392 bytes, the appends name offsets 4,194,304 and
// 8,388,608, and the finish names 10,000,000. Expects the content host to be connected; PutFile
// sees to that.
bool CDropboxEngine::Upload(const std::string& local, const std::string& remote,
                            InternetProgressFn progress, void* context) {
  LocalReader file(local);
  uint64_t size = 0;
  if (!file.Open() || !file.Size(size)) {
    SetErrorText("drb::PutFile::open_local_file");
    return false;
  }
  const std::string bearer = "Authorization: Bearer " + AccessToken();
  std::string session;
  uint64_t offset = 0;
  std::string piece;
  for (;;) {
    const bool append = !session.empty() && offset != 0;
    const auto request = OpenRequest(
        kHttpPost, append ? "/2/files/upload_session/append_v2" : "/2/files/upload_session/start");
    if (!request) return false;
    request->AddHeader("Content-Type: application/octet-stream");
    request->AddHeader(bearer);
    // The offset is where this piece begins, so the header must be built before the offset moves
    // on below.
    if (append)
      request->AddHeader(R"(Dropbox-API-Arg: {"cursor": {"session_id": ")" +
                         JsonEscapedAscii(session) + R"(","offset": )" + std::to_string(offset) +
                         "}}");
    if (!file.Read(piece, kPieceSize)) {
      SetErrorText("drb::PutFile::ReadLocalFile");
      return false;
    }
    // A short piece met the file's end; a full one is followed by another,
    // empty when the length is a multiple of the piece, unless it was the
    // whole file.
    const bool last = piece.size() < kPieceSize || piece.size() == size;
    offset += piece.size();
    InternetFileWrite(*request, piece.data(), piece.size());
    std::string reply;
    if (!Exchange(*request, reply)) return false;
    // Reported only after the service took the piece, so the offset counts bytes that have
    // arrived.
    if (progress) progress(&size, &offset, context);
    if (!append) {
      CJsonReply json;
      json.Parse(reply);
      // Without the identifier neither an append nor the finish could name the session.
      if (!CJsonReply::GetString("session_id", json.Members(), session) || session.empty()) {
        SetErrorText("drb::PutFile::GetSessionID");
        return false;
      }
    }
    if (last) break;
  }
  // Until this request succeeds nothing exists at the remote path. It replaces a file already
  // there, and its own body is empty because the bytes were sent before. An empty file comes here
  // too, after one empty piece, with offset 0.
  const auto commit = OpenRequest(kHttpPost, "/2/files/upload_session/finish");
  if (!commit) return false;
  commit->AddHeader("Content-Type: application/octet-stream");
  commit->AddHeader(bearer);
  commit->AddHeader(R"(Dropbox-API-Arg: {"cursor": {"session_id": ")" + JsonEscapedAscii(session) +
                    R"(","offset": )" + std::to_string(offset) + R"(},"commit": {"path": ")" +
                    JsonEscapedAscii(DropboxApiPath(remote)) +
                    R"(","mode": "overwrite","mute": true}})");
  InternetFileWrite(*commit, nullptr, 0);
  return Exchange(*commit);
}

// With "autorename" off a taken target makes the move fail instead of landing under another name.
bool CDropboxEngine::MoveFile(const std::string& from, const std::string& to) {
  return PostJson("/2/files/move_v2",
                  R"({"from_path": ")" + JsonEscaped(DropboxApiPath(from)) + R"(", "to_path": ")" +
                      JsonEscaped(DropboxApiPath(to)) + R"(", "autorename": false})",
                  nullptr);
}

// An item that is already gone counts as removed, so a repeated deletion succeeds.
HRESULT CDropboxEngine::RemoveFile(const std::string& path) {
  return PostJson("/2/files/delete_v2", PathBody(path), nullptr) ||
                 ConflictIs("path_lookup/not_found")
             ? S_OK
             : E_FAIL;
}

bool CDropboxEngine::RemoveDirectory(const std::string& path) { return RemoveFile(path) == S_OK; }

bool CDropboxEngine::CreateDir(const std::string& path) {
  // The root is always there, and the service refuses to be asked to make it.
  if (const std::string api = DropboxApiPath(path); api.empty() || api == "/") return true;
  // An existing folder is as good as a new one; a conflict with a file of that name still fails.
  return PostJson("/2/files/create_folder_v2", PathBody(path), nullptr) ||
         ConflictIs("path/conflict/folder");
}

// Collects all pages before it hands out the first entry, so a failure halfway never shows as a
// shorter folder. A folder that does not exist gives S_OK with no listing, but only on the first
// page; the same answer later means the listing broke off.
HRESULT CDropboxEngine::FindFirst(const std::string& folder, FindData& found,
                                  std::unique_ptr<InternetListing>& listing) {
  found = FindData{};
  listing.reset();
  auto entries = std::make_unique<WholeListing>();
  std::string path = "/2/files/list_folder";
  std::string body = PathBody(folder);
  std::vector<std::string> cursors;
  for (bool first = true;; first = false) {
    std::string reply;
    if (!PostJson(path, body, &reply))
      return first && ConflictIs("path/not_found") ? S_OK : E_FAIL;
    CJsonReply json;
    const auto list = json.Parse(reply) ? json.Members().find("entries") : json.Members().end();
    if (list == json.Members().end() || list->second->type != JsonType::Array) {
      SetErrorText("drb::FindFirst::NoListing");
      return E_FAIL;
    }
    for (const auto& element : list->second->elements) {
      FindData entry;
      const int read =
          element->type == JsonType::Object ? ReadDropboxEntry(element->members, entry, true) : 2;
      // One unreadable entry fails the listing, since leaving it out would make an existing item
      // look absent.
      if (read == 2) {
        SetErrorText("drb::FindFirst::UnreadableEntry");
        return E_FAIL;
      }
      if (read == 0) entries->entries.push_back(std::move(entry));
    }
    const auto more = json.Members().find("has_more");
    // A missing "has_more", or one that is not a boolean, ends the listing like false.
    if (more == json.Members().end() || more->second->type != JsonType::Boolean ||
        !more->second->flag)
      break;
    std::string cursor;
    // Without a new cursor the listing would start over or never end.
    if (!CJsonReply::GetString("cursor", json.Members(), cursor) || cursor.empty() ||
        std::find(cursors.begin(), cursors.end(), cursor) != cursors.end()) {
      SetErrorText("drb::FindFirst::BadCursor");
      return E_FAIL;
    }
    cursors.push_back(cursor);
    path = "/2/files/list_folder/continue";
    body = R"({"cursor": ")" + JsonEscaped(cursor) + "\"}";
  }
  return WholeListing::Begin(std::move(entries), found, listing);
}

HRESULT CDropboxEngine::FindNext(InternetListing& listing, FindData& found) {
  return WholeListing::Next(listing, found);
}

bool CDropboxEngine::GetFileCharacteristicsByPath(const std::string& path, FindData& found) {
  std::string reply;
  if (!PostJson("/2/files/get_metadata", PathBody(path), &reply)) return false;
  CJsonReply json;
  // Asked for one item, so an entry without a name is a failure here, not something to skip.
  return json.Parse(reply) && ReadDropboxEntry(json.Members(), found, false) == 0;
}

}  // namespace qv
