/*
 * Turns operations on Box items into REST requests and reads the JSON replies back into entries.
 * Most methods send one request through DoRequestVerb; an upload builds its own multipart request
 * on the upload host and then returns to the API host. A failed reply leaves its status, message
 * and conflicting item's id in members, and the code that handles a taken name must read them
 * before the next request changes them. Replacing a file combines these steps: rename the old one,
 * upload the new one, then delete the old one or rename it back, while the table of known items is
 * kept in step.
 */
#include "net/BoxEngine.h"

#include <algorithm>

#include "net/JsonReply.h"
#include "net/JsonText.h"
#include "net/LocalFile.h"
#include "platform/FileTime.h"
#include "platform/FindData.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr const char* kTooLarge =
    "Could not upload file. File size exceeds the maximum allowed for your Box account.";
// Compared word for word with the service's message in CreateFolderIn; a changed letter here would
// stop existing folders from being recognised.
constexpr const char* kNameInUse = "Item with the same name already exists";
// 100-nanosecond intervals from 1 January of year 1 to 1 January 1601.
constexpr uint64_t kYearOneToFileTimeEpoch = 504911232000000000ULL;

// The fields are those ReadBoxEntry needs; "type" need not be named, as Box sends it with each
// item. ListFolder appends "&offset=", so the path must already hold a "?".
std::string ItemsPath(const std::string& id) {
  return "/2.0/folders/" + id + "/items?fields=name,id,size,modified_at&limit=1000";
}

std::string ItemPath(const std::string& id, bool folder) {
  return (folder ? "/2.0/folders/" : "/2.0/files/") + id;
}

// The body of a folder's creation and of a move.
std::string FolderBody(const std::string& name, const std::string& parentId) {
  // Name and parent always go together, so a rename must pass the present parent and a move the
  // present name.
  return "{\r\n\"name\":\"" + JsonEscaped(name) + "\",\r\n\"parent\":{\"id\":\"" +
         JsonEscaped(parentId) + "\"}\r\n}";
}

// The name of a form field's "filename" parameter: its quotation marks and
// line ends would end the parameter or the header.
std::string FormFileName(const std::string& name) {
  // The name a"b.txt is written as a%22b.txt.
  std::string written;
  for (const char c : name) {
    if (c == '"')
      written += "%22";
    else if (c == '\r')
      written += "%0D";
    else if (c == '\n')
      written += "%0A";
    else
      written += c;
  }
  return written;
}

// 0 filled, 1 skipped (no name), 2 unreadable.
int ReadBoxEntry(const JsonMembers& item, CBoxEngine::Entry& entry) {
  // Cleared first, so nothing of an earlier item remains when the caller reuses one entry. The
  // name is tested before the other fields, so an item with an empty name is skipped even if its
  // date or size could not be read.
  entry = CBoxEngine::Entry{};
  if (!CJsonReply::GetString("name", item, entry.found.cFileName)) return 2;
  if (entry.found.cFileName.empty()) return 1;
  if (!CJsonReply::GetDateTime("modified_at", item, entry.found)) return 2;
  std::string type;
  // Whatever is not a "folder", a missing type included, is taken as a file and must then have a
  // readable size.
  CJsonReply::GetString("type", item, type);
  if (type == "folder") {
    entry.found.dwFileAttributes = kFileAttributeDirectory;
  } else {
    entry.found.dwFileAttributes = kFileAttributeNormal;
    if (!CJsonReply::GetSize("size", item, entry.found)) return 2;
  }
  // An item without an id is unreadable, because every later request addresses it by that id.
  return CJsonReply::GetString("id", item, entry.id) && !entry.id.empty() ? 0 : 2;
}

}  // namespace

int CBoxEngine::ReadEntry(const JsonMembers& item, Entry& entry) const {
  return ReadBoxEntry(item, entry);
}

bool CBoxEngine::Start(const std::string& host) {
  if (ConnectSecure(host)) return true;
  // A text recorded while connecting says more than this one, which only fills a blank.
  if (GetLastErrorText().empty()) SetErrorText("box::Start::unable_to_connect_remote_server");
  return false;
}

bool CBoxEngine::ApplyRequestHeaders(int32_t, const std::string&, HttpRequest& request) {
  // The token goes only to the hosts it was issued for.
  if (!m_pConnection) return false;
  const std::string host = AsciiLower(m_pConnection->Server().host);
  // True here means the request may go out, not that it carries the token. Host names are compared
  // in lower case because they ignore letter case.
  if (host != AsciiLower(ApiHost()) && host != AsciiLower(Host("content"))) return true;
  return request.AddHeader("Authorization: Bearer " + AccessToken());
}

bool CBoxEngine::CheckServerReply(HttpRequest& request) {
  // Emptied before the check, so an id left by an earlier conflict can never be taken for one of
  // this reply.
  m_strConflictId.clear();
  if (CJsonServiceEngine::CheckServerReply(request)) return true;
  if (FailedBody().empty()) {
    SetErrorText("box::CheckServerReply::zero_response");
    return false;
  }
  // A body that is no JSON keeps the status's text: an error is never blank.
  CJsonReply json;
  if (!json.Parse(FailedBody())) return false;
  // The message is kept as well as shown, since CreateFolderIn decides by it.
  if (CJsonReply::GetString("message", json.Members(), m_ServiceError.message) &&
      !m_ServiceError.message.empty())
    SetErrorText(m_ServiceError.message);
  // A body with "context_info":{"conflicts":[{"id":"42"}]} gives the id "42"; only the first
  // conflict is looked at. Any other shape leaves the id empty, and CreateFolderIn and
  // UploadOverTaken then let the failure stand.
  if (const JsonValue* context =
          CJsonReply::GetMember("context_info", json.Members(), JsonType::Object))
    if (const JsonValue* conflicts =
            CJsonReply::GetMember("conflicts", context->members, JsonType::Array);
        conflicts && !conflicts->elements.empty() &&
        conflicts->elements.front()->type == JsonType::Object)
      CJsonReply::GetString("id", conflicts->elements.front()->members, m_strConflictId);
  return false;
}

bool CBoxEngine::GetUserInfo() {
  std::string reply;
  if (!DoRequestVerb("GET", "/2.0/users/me", nullptr, &reply)) return false;
  CJsonReply json;
  json.Parse(reply);
  FindData limit;
  // Only a failed request makes this method fail. A limit that is missing or zero becomes the
  // default, since a limit of zero would refuse every file that is not empty. The FindData merely
  // carries the number, as GetSize writes into one.
  m_nMaxUploadSize =
      CJsonReply::GetSize("max_upload_size", json.Members(), limit) && FindDataSize(limit)
          ? FindDataSize(limit)
          : kDefaultUploadLimit;
  return true;
}

// Collects the folder page by page. With 2500 items in full pages of 1000 the requests start at 0,
// 1000 and 2000, and the third brings the offset to 2500, which ends the loop. After a failure,
// entries may still hold the pages read before it.
bool CBoxEngine::ListFolder(const std::string& id, std::vector<Entry>& entries) {
  entries.clear();
  uint64_t offset = 0;
  for (;;) {
    std::string reply;
    const std::string path = ItemsPath(id) + (offset ? "&offset=" + std::to_string(offset) : "");
    if (!DoRequestVerb("GET", path, nullptr, &reply)) return false;
    CJsonReply json;
    const JsonValue* page = json.Parse(reply)
                                ? CJsonReply::GetMember("entries", json.Members(), JsonType::Array)
                                : nullptr;
    FindData total, at;
    const bool counted = CJsonReply::GetSize("total_count", json.Members(), total);
    if (!page || !counted) {
      SetErrorText("box::FindFirst::NoListing");
      return false;
    }
    // A page is the one asked for, and a listing reaches what it said it holds.
    if (CJsonReply::GetSize("offset", json.Members(), at) && FindDataSize(at) != offset) {
      SetErrorText("box::FindFirst::PageOutOfOrder");
      return false;
    }
    if (!ReadEntries(*page, entries)) return false;
    // Counts the elements received, not the entries kept: the service's offset and total also
    // include items that are skipped for having no name.
    offset += page->elements.size();
    if (offset >= FindDataSize(total)) return true;
    // An empty page before the total is reached would leave the offset where it is and ask for the
    // same page for ever. An empty folder does not get here, as its total of 0 is already met.
    if (page->elements.empty()) {
      SetErrorText("box::FindFirst::ListingCutShort");
      return false;
    }
  }
}

bool CBoxEngine::GetItemById(const std::string& id, bool folder, Entry& entry) {
  std::string reply;
  if (!DoRequestVerb("GET", ItemPath(id, folder), nullptr, &reply)) return false;
  if (ReadReplyEntry(reply, entry)) return true;
  SetErrorText("box::GetFileCharacteristicsByResourceID::UnreadableItem");
  return false;
}

// On success, existed tells a folder that was already there from one just made; made is filled in
// both cases.
bool CBoxEngine::CreateFolderIn(const std::string& name, const std::string& parentId, Entry& made,
                                bool& existed) {
  existed = false;
  const std::string body = FolderBody(name, parentId.empty() ? kRootId : parentId);
  std::string reply;
  if (DoRequestVerb("POST", "/2.0/folders", &body, &reply)) {
    if (ReadReplyEntry(reply, made)) return true;
    SetErrorText("box::CreateDir::UnreadableFolder");
    return false;
  }
  // A folder of that name is there already: it is taken, a file is not.
  if (m_dwStatusCode != 409 || m_ServiceError.message != kNameInUse || m_strConflictId.empty())
    return false;
  // Held in a local because the reply check of the next request empties the member.
  const std::string existing = m_strConflictId;
  existed = true;
  // Asking for the id as a folder is the test itself: the id of a file does not answer under the
  // folders path.
  if (GetItemById(existing, true, made)) return true;
  SetErrorText("box::CreateDir::NameTakenByFile");
  return false;
}

bool CBoxEngine::UpdateItem(const std::string& id, bool folder, const std::string& name,
                            const std::string& parentId, Entry* updated) {
  const std::string body = FolderBody(name, parentId);
  std::string reply;
  if (!DoRequestVerb("PUT", ItemPath(id, folder), &body, &reply)) return false;
  // Without a target for the updated item the reply is not looked at, and success of the request
  // is enough.
  return !updated || ReadReplyEntry(reply, *updated);
}

bool CBoxEngine::DeleteItem(const std::string& id, bool folder) {
  // Box refuses to delete a folder that still holds items unless the request says recursive.
  return DoRequestVerb("DELETE", ItemPath(id, folder) + (folder ? "?recursive=true" : ""), nullptr,
                       nullptr);
}

bool CBoxEngine::DownloadById(const std::string& id, const std::string& local) {
  // The content's address authorises itself: it gets no credentials, and
  // only over https.
  return DownloadFollowing(
      "/2.0/files/" + id + "/content", local,
      {kRedirectLimit, false, "box::GetFile::RedirectNotHttps", "box::GetFile::TooManyRedirects"});
}

bool CBoxEngine::UploadInto(const std::string& local, const std::string& name,
                            const std::string& parentId, const std::string& replacedId, Entry& made,
                            InternetProgressFn progress, void* context) {
  // Each attempt runs SendUpload from the start, which opens and measures the file anew. Done and
  // Failed settle the matter; Renewable marks a failure on a connection that did not break in
  // doubt, such as a refused token, where sending again cannot store the file twice.
  return Renewing([&] {
    bool broken = false;
    if (SendUpload(local, name, parentId, made, progress, context, broken)) return Attempt::Done;
    if (!broken) return Attempt::Renewable;
    // A connection that broke may have been cut after the service stored the
    // file: only a new item of the file's size counts as the upload.
    const std::string text = GetLastErrorText();
    if (FindUploaded(local, name, parentId, replacedId, made)) return Attempt::Done;
    // The search for the uploaded file may have recorded an error of its own; the caller is to see
    // the one that broke the upload.
    SetErrorText(text);
    return Attempt::Failed;
  });
}

// Sends one multipart form of two parts, the file and then the parent's id, and reads the new item
// from the reply. The flag broken is set only when the exchange failed and the service may still
// have stored the file; UploadInto then searches instead of sending again.
bool CBoxEngine::SendUpload(const std::string& local, const std::string& name,
                            const std::string& parentId, Entry& made, InternetProgressFn progress,
                            void* context, bool& broken) {
  auto file = std::make_shared<LocalReader>(local);
  uint64_t size = 0;
  if (!file->Open() || !file->Size(size)) {
    SetErrorText("box::PutFile::open_local_file");
    return false;
  }
  // Checked before the connection is switched, so a file that is too large costs no request. A
  // file of exactly the limit passes.
  if (size > m_nMaxUploadSize) {
    SetErrorText(kTooLarge);
    return false;
  }
  if (!Start(Host("content"))) return false;
  // The boundary is the current time as a plain number, so it differs from one upload to the next.
  // For the start of 1970 the sum would be 621355968000000000.
  const std::string boundary = std::to_string(CurrentFileTime() + kYearOneToFileTimeEpoch);
  const std::string head =
      "--" + boundary + "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"" +
      FormFileName(name) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  // The line end that opens the tail belongs to the boundary, not to the file's content, and the
  // two closing dashes end the form.
  const std::string tail = "\r\n--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"parent_id\"\r\n\r\n" +
                           parentId + "\r\n--" + boundary + "--";
  bool sent = false;
  std::string reply;
  // This request does not go through DoRequestVerb, so its headers are added by hand. The path is
  // left empty because ApplyRequestHeaders looks only at the connected host.
  if (const auto request = OpenRequestVerb("POST", "/api/2.0/files/content");
      request && ApplyRequestHeaders(kHttpPost, "", *request) &&
      request->AddHeader("Content-Type: multipart/form-data; boundary=\"" + boundary + "\"")) {
    // Head, the file in pieces, tail: one body of the announced length.
    auto at = std::make_shared<uint64_t>(0);
    const uint64_t total = head.size() + size + tail.size();
    request->SetBody(
        total,
        [=](char* into, size_t capacity) -> size_t {
          // The position runs over head, file and tail as one stream. With a head of 200 bytes, a
          // file of 1000 and a tail of 100, positions 0 to 199 are head, 200 to 1199 file and 1200
          // to 1299 tail. One call gives bytes of a single part, so it may return less than the
          // capacity. An empty file goes from head straight to tail.
          if (*at < head.size()) {
            const size_t n = std::min<uint64_t>(capacity, head.size() - *at);
            std::copy_n(head.data() + *at, n, into);
            *at += n;
            return n;
          }
          // Reading stops at the size measured at the start, so a file that has grown since cannot
          // exceed the announced length.
          if (*at < head.size() + size) {
            const ssize_t got =
                file->ReadSome(into, std::min<uint64_t>(capacity, head.size() + size - *at));
            // A file shorter than it was fails the body.
            if (got <= 0) return SIZE_MAX;
            *at += static_cast<uint64_t>(got);
            // Progress counts the file's bytes only, so it ends exactly at size.
            uint64_t done = *at - head.size();
            if (progress) progress(&size, &done, context);
            return static_cast<size_t>(got);
          }
          // Once the tail is used up, from equals its size and the call returns 0.
          const uint64_t from = *at - head.size() - size;
          const size_t n = std::min<uint64_t>(capacity, tail.size() - from);
          std::copy_n(tail.data() + from, n, into);
          *at += n;
          return n;
        },
        [at, file] {
          *at = 0;
          // To send the body again, position and file must go back together; both are shared with
          // the reading callback, which would otherwise mix old and new places.
          return file->Seek(0);
        });
    sent = Exchange(*request, reply);
    broken = !sent && MayHaveStored(*request);
  }
  if (sent) {
    CJsonReply json;
    const JsonValue* entries =
        json.Parse(reply) ? CJsonReply::GetMember("entries", json.Members(), JsonType::Array)
                          : nullptr;
    // From here on the flag means that the reply named the uploaded item: a readable entry with
    // exactly the name that was sent. A passing status alone is not enough.
    sent = false;
    for (size_t at = 0; entries && !sent && at < entries->elements.size(); ++at) {
      const JsonValue& element = *entries->elements[at];
      sent = element.type == JsonType::Object && ReadEntry(element.members, made) == 0 &&
             made.found.cFileName == name;
    }
    if (!sent) SetErrorText("box::PutFile::NoUploadedItem");
  }
  // Start comes first in the condition so that the API host is connected again after a failed
  // upload too; with the operands swapped, later requests would go to the upload host.
  return Start(ApiHost()) && sent;
}

bool CBoxEngine::UploadOverTaken(const std::string& local, const std::string& key,
                                 const std::string& name, const std::string& parentId,
                                 InternetProgressFn progress, void* context) {
  // An item of that name came from elsewhere: it is replaced as ours would be.
  if (m_dwStatusCode != 409 || m_strConflictId.empty()) return false;
  Entry item;
  // Asked for as a file, so a folder of that name is never replaced. Passing the member itself
  // works because the path is built from it before the reply check empties it.
  if (!GetItemById(m_strConflictId, false, item)) return false;
  // The name comes from the service, since it may differ from ours in letter case and Replace
  // gives it back if the upload fails.
  const Known theirs{item.id, false, false, item.found.cFileName};
  return Replace(local, key, name, parentId, theirs, progress, context);
}

// The order protects the old content: it is only renamed until the upload has succeeded, and
// deleted as the last request. The rename also frees the name, which the service would otherwise
// report as taken.
bool CBoxEngine::Replace(const std::string& local, const std::string& key, const std::string& name,
                         const std::string& parentId, const Known& old, InternetProgressFn progress,
                         void* context) {
  // The old file steps aside in its folder until the new one is whole.
  const std::string aside = old.name + "." + std::to_string(CurrentFileTime()) + ".replaced";
  if (!UpdateItem(old.id, false, aside, parentId, nullptr)) return false;
  // While the old file is set aside, the key must not lead to its id.
  Forget(key);
  Entry made;
  if (!UploadInto(local, name, parentId, old.id, made, progress, context)) {
    const std::string text = GetLastErrorText();
    // The key leads to the old item again only if renaming it back worked. The upload's error is
    // saved before this request and restored after it.
    if (UpdateItem(old.id, false, old.name, parentId, nullptr)) m_Known[key] = old;
    SetErrorText(text);
    return false;
  }
  // Recorded before the deletion, because the new file is in place whether or not the old one can
  // be removed.
  Remember(key, made);
  // A 404 means the old file is already gone, which is the result wanted. Any other failure is
  // reported with the name set aside, so that the leftover can be found.
  if (!DeleteItem(old.id, false) && m_dwStatusCode != 404) {
    SetErrorText("The replaced file \"" + aside + "\" could not be deleted: " + GetLastErrorText());
    return false;
  }
  m_JustWritten.emplace(key, made.found);
  return true;
}

}  // namespace qv
