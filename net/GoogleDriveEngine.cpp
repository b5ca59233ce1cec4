/*
 * Speaks the Drive v2 API, where items are known by identifier and not by path. JSON calls go
 * through DoRequestVerb; uploads and downloads run inside Renewing, whose lambda reports an
 * attempt as done, failed or renewable, the last allowing another try. An upload takes two steps:
 * StartUpload obtains an address, and UploadInto sends the file there. A download first reads the
 * item's links and then fetches one of them, possibly from another host, so ApplyRequestHeaders
 * decides by the connected host whether the token goes along.
 */
#include "net/GoogleDriveEngine.h"

#include <charconv>
#include <set>

#include "framework/values/Encoding.h"
#include "net/HttpsAddress.h"
#include "net/JsonReply.h"
#include "net/JsonText.h"
#include "net/LocalFile.h"
#include "platform/FindData.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr const char* kFolderType = "application/vnd.google-apps.folder";

// The position in each of these tables is the index handed to SetParameters, so reordering one
// changes what a stored choice means.
constexpr const char* kDocFormats[] = {
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "text/html",
    "text/plain",
    "application/rtf",
    "application/vnd.oasis.opendocument.text",
    "application/pdf"};
constexpr const char* kSheetFormats[] = {
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/x-vnd.oasis.opendocument.spreadsheet", "application/pdf"};
constexpr const char* kPresentationFormats[] = {
    "application/vnd.openxmlformats-officedocument.presentationml.presentation", "application/pdf"};

// The format of the index; the first for an index the table does not have.
template <size_t N>
std::string FormatOf(const char* const (&formats)[N], uint32_t index) {
  // For the sheets, index 1 gives the OpenDocument format, while index 3 is past the end and gives
  // the first one.
  return formats[index < N ? index : 0];
}

// One member a line, as the service's own bodies are written.
std::string PlacementBody(const std::string& title, const std::string& parentId, bool hidden,
                          bool folder) {
  // Title and identifier are escaped, or a quote in a name would end the string early and break
  // the body.
  std::string body = "{\n\"title\":\"" + JsonEscaped(title) + "\",\n\"parents\":[{\"id\":\"" +
                     JsonEscaped(parentId) + "\"}]";
  if (hidden) body += ",\n\"labels\":{\"hidden\":true}";
  if (folder) body += Concatenated(",\n\"mimeType\":\"", kFolderType, "\"");
  return body + "\n}";
}

// A number the service writes as text ("fileSize": "12") or as a number.
bool ReadCount(const JsonMembers& item, std::string_view name, uint64_t& count) {
  const auto found = item.find(name);
  if (found == item.end()) return false;
  if (found->second->type == JsonType::Number) {
    // GetSize writes into a FindData, so one is borrowed to carry the number over.
    FindData number;
    if (!CJsonReply::GetSize(name, item, number)) return false;
    count = FindDataSize(number);
    return true;
  }
  if (found->second->type != JsonType::String) return false;
  const std::string& text = found->second->text;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), count);
  return failure == std::errc() && end == text.data() + text.size();
}

// 0 filled, 1 skipped (no title), 2 unreadable.
int ReadDriveEntry(const JsonMembers& item, CIdentifiedItemsEngine::Entry& entry) {
  entry = CIdentifiedItemsEngine::Entry{};
  if (!CJsonReply::GetString("title", item, entry.found.cFileName)) return 2;
  // Tested before the date and the identifier, so an item without a title is skipped even if those
  // are missing; with a title, a missing one makes the item unreadable.
  if (entry.found.cFileName.empty()) return 1;
  if (!CJsonReply::GetDateTime("modifiedDate", item, entry.found)) return 2;
  std::string type;
  CJsonReply::GetString("mimeType", item, type);
  // Folders keep 0. For the rest, "fileSize" of "0" stays 0 because it was given; without it,
  // "quotaBytesUsed" of "512" gives 512, but "0" there says nothing and gives the unknown size.
  uint64_t size = 0;
  if (type == kFolderType) {
    entry.found.dwFileAttributes = kFileAttributeDirectory;
  } else {
    entry.found.dwFileAttributes = kFileAttributeNormal;
    // An empty file is 0 bytes; what has no size of its own (a Google
    // document) shows the unknown size.
    if (!ReadCount(item, "fileSize", size) && (!ReadCount(item, "quotaBytesUsed", size) || !size))
      size = CGoogleDriveEngine::kUnknownSize;
  }
  SetFindDataSize(entry.found, size);
  return CJsonReply::GetString("id", item, entry.id) && !entry.id.empty() ? 0 : 2;
}

}  // namespace

// The formats are resolved from index to media type once, here, and ExportType later only picks
// among the three.
bool CGoogleDriveEngine::SetParameters(const CloudService& service, const std::string& accessToken,
                                       const std::string& refreshToken, int32_t convert,
                                       uint32_t docFormat, uint32_t sheetFormat,
                                       uint32_t presentationFormat) {
  SetAccount(service, accessToken, refreshToken);
  m_bConvertToGDocs = convert;
  m_strDocExportType = FormatOf(kDocFormats, docFormat);
  m_strSpreadSheetExportType = FormatOf(kSheetFormats, sheetFormat);
  m_strPresentationExportType = FormatOf(kPresentationFormats, presentationFormat);
  return true;
}

// Empty for a type that has no export format here, such as a folder; DownloadById turns that into
// an error.
std::string CGoogleDriveEngine::ExportType(const std::string& type) const {
  if (type == "application/vnd.google-apps.document") return m_strDocExportType;
  if (type == "application/vnd.google-apps.spreadsheet") return m_strSpreadSheetExportType;
  if (type == "application/vnd.google-apps.presentation") return m_strPresentationExportType;
  return {};
}

int CGoogleDriveEngine::ReadEntry(const JsonMembers& item, Entry& entry) const {
  return ReadDriveEntry(item, entry);
}

// Reserved items are created with the hidden label and uploaded without conversion. Beside the
// three fixed titles, one whose first "mce" is its ending counts: in "notes.mce" it is found at 6,
// and 6 + 3 is the length 9.
bool CGoogleDriveEngine::IsReservedItemName(const std::string& title) {
  if (title == "metadata.xml" || title == "_QUELVAR" || title == "Versioning") return true;
  const size_t mce = title.find("mce");
  return mce != std::string::npos && mce + 3 == title.size();
}

bool CGoogleDriveEngine::Start(const std::string& host) {
  if (ConnectSecure(host)) return true;
  // A text left by the connection attempt is more exact, so the general one only fills a gap.
  if (GetLastErrorText().empty()) SetErrorText("gdrive::Start::unable_to_connect_remote_server");
  return false;
}

// Guards the token when a download link leads to another host. Names are compared without case.
// Below the download domain the dot matters: "a.docs.google.com" qualifies, "mydocs.google.com"
// does not. Without a download host only the API host qualifies.
bool CGoogleDriveEngine::MayCarryToken(const std::string& host) const {
  const std::string name = AsciiLower(host);
  if (name == AsciiLower(ApiHost())) return true;
  const std::string domain = AsciiLower(Host("download"));
  return !domain.empty() && (name == domain || name.ends_with("." + domain));
}

bool CGoogleDriveEngine::ApplyRequestHeaders(int32_t, const std::string&, HttpRequest& request) {
  if (!m_pConnection) return false;
  // Success without the header: the request still goes out to a host that may not have the token,
  // only without it.
  if (!MayCarryToken(m_pConnection->Server().host)) return true;
  return request.AddHeader("Authorization: OAuth " + AccessToken());
}

bool CGoogleDriveEngine::CheckServerReply(HttpRequest& request) {
  if (CJsonServiceEngine::CheckServerReply(request)) return true;
  if (FailedBody().empty())
    SetErrorText("gdrive::CheckServerReply::zero_response");
  else
    ReadServiceError();
  return false;
}

// A DELETE answers yes although DeleteItem sends no body.
bool CGoogleDriveEngine::TypesAsJson(const std::string& verb, bool withBody) const {
  return withBody || verb == "DELETE";
}

// Reads the folder page by page until a page brings no further token. On failure the vector may
// hold the entries of earlier pages, so a caller must not use it unless the result is true.
bool CGoogleDriveEngine::ListFolder(const std::string& id, std::vector<Entry>& entries) {
  entries.clear();
  // The query's blanks and quotes go percent-encoded.
  const std::string first =
      "/drive/v2/files?q=" + ::UrlEncode("'" + id + "' in parents and trashed = false") +
      "&maxResults=1000";
  // Tokens already followed; insert reports false for one seen before, which would otherwise loop
  // forever.
  std::set<std::string> tokens;
  std::string path = first;
  for (;;) {
    std::string reply;
    if (!DoRequestVerb("GET", path, nullptr, &reply)) return false;
    CJsonReply json;
    const JsonValue* items = json.Parse(reply)
                                 ? CJsonReply::GetMember("items", json.Members(), JsonType::Array)
                                 : nullptr;
    if (!items) {
      SetErrorText("gdrive::FindFirst::NoListing");
      return false;
    }
    if (!ReadEntries(*items, entries)) return false;
    std::string token;
    CJsonReply::GetString("nextPageToken", json.Members(), token);
    if (token.empty()) return true;
    // A page is never asked for twice: a listing is whole or fails.
    if (!tokens.insert(token).second) {
      SetErrorText("gdrive::FindFirst::RepeatedPageToken");
      return false;
    }
    // Built from the first address again, so the query stays the same and just one page token is
    // attached.
    path = first + "&pageToken=" + ::UrlEncode(token);
  }
}

bool CGoogleDriveEngine::GetItemById(const std::string& id, bool, Entry& entry) {
  std::string reply;
  if (!DoRequestVerb("GET", "/drive/v2/files/" + id, nullptr, &reply)) return false;
  if (ReadReplyEntry(reply, entry)) return true;
  SetErrorText("gdrive::GetFileCharacteristicsByResourceID::UnreadableItem");
  return false;
}

bool CGoogleDriveEngine::CreateFolderIn(const std::string& name, const std::string& parentId,
                                        Entry& made, bool& existed) {
  // Drive lets several folders share a title, so a successful request has made a new one, and
  // "existed" is never set to true here. A caller that wants to reuse a folder has to look for it
  // beforehand.
  existed = false;
  const std::string body =
      PlacementBody(name, parentId.empty() ? "root" : parentId, IsReservedItemName(name), true);
  std::string reply;
  if (!DoRequestVerb("POST", "/drive/v2/files", &body, &reply)) return false;
  if (ReadReplyEntry(reply, made)) return true;
  SetErrorText("gdrive::CreateDir::UnreadableFolder");
  return false;
}

bool CGoogleDriveEngine::UpdateItem(const std::string& id, bool, const std::string& name,
                                    const std::string& parentId, Entry* updated) {
  // The title goes with the move: a move renames too.
  const std::string body = PlacementBody(name, parentId, false, false);
  std::string reply;
  if (!DoRequestVerb("PUT", "/drive/v2/files/" + id, &body, &reply)) return false;
  // The reply is read only when the caller wants the changed item; otherwise success of the
  // request is enough.
  return !updated || ReadReplyEntry(reply, *updated);
}

bool CGoogleDriveEngine::DeleteItem(const std::string& id, bool) {
  return DoRequestVerb("DELETE", "/drive/v2/files/" + id, nullptr, nullptr);
}

// Announces name, folder, type and length, and receives the address for the file itself in the
// "Location" header; only its path is passed back, as the host is the one already connected. No
// file content is sent here.
bool CGoogleDriveEngine::StartUpload(const std::string& name, const std::string& parentId,
                                     uint64_t size, std::string& path) {
  const bool reserved = IsReservedItemName(name);
  const std::string body = PlacementBody(name, parentId, reserved, false);
  std::string type;
  GetMimeType(name, type);
  // Conversion would turn a reserved file into a Google document, so it is asked for only for
  // other names.
  const std::string target = std::string("/upload/drive/v2/files?uploadType=resumable") +
                             (m_bConvertToGDocs && !reserved ? "&convert=true" : "");
  return Renewing([&] {
    const auto request = OpenRequestVerb("POST", target);
    if (!request || !ApplyRequestHeaders(kHttpPost, target, *request)) return Attempt::Failed;
    request->AddHeader("X-Upload-Content-Type: " + type);
    request->AddHeader("X-Upload-Content-Length: " + std::to_string(size));
    request->AddHeader("Content-Type: application/json");
    InternetFileWrite(*request, body.data(), body.size());
    if (!Exchange(*request)) return Attempt::Renewable;
    // The address must be the API host's: the file and the token go there.
    std::string host;
    const std::optional<std::string> location = request->Header("Location");
    if (!location || !SplitHttpsAddress(*location, host, path) ||
        AsciiLower(host) != AsciiLower(ApiHost())) {
      SetErrorText("gdrive::PutFile::UploadAddressNotOnTheApiHost");
      return Attempt::Failed;
    }
    return Attempt::Done;
  });
}

bool CGoogleDriveEngine::UploadInto(const std::string& local, const std::string& name,
                                    const std::string& parentId, const std::string& replacedId,
                                    Entry& made, InternetProgressFn progress, void* context) {
  // A retry starts a new upload with the whole file.
  return Renewing([&] {
    uint64_t size = 0;
    // The reader lives only for this statement, so it is gone before AttachLocalFile takes the
    // same file.
    if (LocalReader file(local); !file.Open() || !file.Size(size)) {
      SetErrorText("gdrive::PutFile::open_local_file");
      return Attempt::Failed;
    }
    std::string path;
    // Not renewable, because StartUpload has already been through Renewing on its own.
    if (!StartUpload(name, parentId, size, path)) return Attempt::Failed;
    std::string type;
    GetMimeType(name, type);
    const auto request = OpenRequestVerb("PUT", path);
    if (!request || !ApplyRequestHeaders(kHttpPut, path, *request) ||
        !request->AddHeader("Content-Type: " + type) ||
        !AttachLocalFile(*request, local, progress, context)) {
      SetErrorText("gdrive::PutFile::open_local_file");
      return Attempt::Failed;
    }
    std::string reply;
    if (Exchange(*request, reply)) {
      if (ReadReplyEntry(reply, made)) return Attempt::Done;
      SetErrorText("gdrive::PutFile::NoUploadedItem");
      return Attempt::Failed;
    }
    // Sending again is allowed only when the file cannot have been stored, or the folder could end
    // up with two items of the same name.
    if (!MayHaveStored(*request)) return Attempt::Renewable;
    // No answer, or one whose body broke off: the file may be stored.
    const std::string text = GetLastErrorText();
    if (FindUploaded(local, name, parentId, replacedId, made)) return Attempt::Done;
    SetErrorText(text);
    return Attempt::Failed;
  });
}

bool CGoogleDriveEngine::DownloadById(const std::string& id, const std::string& local) {
  // Opened once, before the attempts, so a local file that cannot be written fails without a
  // request, and all attempts share it.
  const LocalFile file = LocalFile::ForDownload(local);
  if (!file) {
    SetErrorText("gdrive::GetFile::OpenLocalFile");
    return false;
  }
  return Renewing([&] {
    std::string reply;
    // The item is read anew in each attempt, so a retry works with a link just issued.
    if (!DoRequestVerb("GET", "/drive/v2/files/" + id, nullptr, &reply)) return Attempt::Failed;
    CJsonReply json;
    json.Parse(reply);
    std::string link, type;
    CJsonReply::GetString("downloadUrl", json.Members(), link);
    CJsonReply::GetString("mimeType", json.Members(), type);
    // A missing "downloadUrl" marks an item without content of its own, which can only be
    // exported.
    const bool exported = link.empty();
    if (exported) {
      // A Google document is fetched as its export in the chosen format.
      const std::string format = ExportType(type);
      if (const JsonValue* links =
              CJsonReply::GetMember("exportLinks", json.Members(), JsonType::Object);
          links && !format.empty())
        CJsonReply::GetString(format, links->members, link);
      if (link.empty()) {
        SetErrorText("The item \"" + id + "\" of type " + type +
                     " has no content to download in the chosen format");
        return Attempt::Failed;
      }
    }
    // An export has a size of its own, not the one the listing gave.
    const std::optional<uint64_t> listed = m_ListedDownloadSize;
    if (exported) m_ListedDownloadSize.reset();
    const bool fetched = FetchLink(link, file,
                                   {kRedirectLimit + 1, true, "gdrive::GetFile::LinkNotHttps",
                                    "gdrive::GetFile::TooManyRedirects"});
    m_ListedDownloadSize = listed;
    return RenewableUnless(fetched);
  });
}

// Uploads first and deletes second: if the upload fails, the old item is untouched. For a moment
// both exist under one name, which Drive allows.
bool CGoogleDriveEngine::Replace(const std::string& local, const std::string& key,
                                 const std::string& name, const std::string& parentId,
                                 const Known& old, InternetProgressFn progress, void* context) {
  Entry made;
  if (!UploadInto(local, name, parentId, old.id, made, progress, context)) return false;
  // The path names the new item from now on, whatever becomes of the old one.
  Forget(key);
  Remember(key, made);
  // Status 404 means the old item is gone already, which is the wanted result. With another
  // failure the call reports false although the new item is stored and remembered, and the old one
  // may still be there.
  if (!DeleteItem(old.id, false) && m_dwStatusCode != 404) {
    SetErrorText("The replaced item of \"" + name +
                 "\" could not be deleted: " + GetLastErrorText());
    return false;
  }
  // Reached only when the new item is stored and the old one is gone.
  m_JustWritten.emplace(key, made.found);
  return true;
}

}  // namespace qv
