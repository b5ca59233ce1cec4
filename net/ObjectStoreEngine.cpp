/*
 * Runs object store requests and turns XML listings into folder entries, while virtual methods
 * supply the paths, queries, signatures and page markers. Downloads, HEADs, key lists and folder
 * pages each fill a Call and pass through Send, which opens, signs and exchanges a new request per
 * attempt. FindFirst loads a folder's pages into an ObjectListing, whose page number and per-page
 * indexes are the cursor that FindNext moves on. Both take entries through NextEntry, which relies
 * on NextNamed and ReadEntryName to choose and shorten the names.
 */
#include "net/ObjectStoreEngine.h"

#include "net/ListedNames.h"
#include "platform/FindData.h"
#include "platform/Text.h"

namespace qv {
namespace {

// Redirects followed in a row before a request gives up.
constexpr int kStoreRedirectLimit = 5;

}  // namespace

std::string CObjectStoreEngine::Text(std::string_view operation, std::string_view what) const {
  return Concatenated(m_Words.label, "::", operation, "::", what);
}

bool CObjectStoreEngine::Send(Call& call, std::unique_ptr<HttpRequest>* reply) {
  // The limit of 5 allows six attempts: the first one and five redirected ones. If the sixth is
  // redirected too, the loop ends and the error below is set.
  for (int attempt = 0; attempt <= kStoreRedirectLimit; ++attempt) {
    // The path and signature are made again in each attempt, so what FollowRedirect changed in the
    // engine takes effect; the call itself stays the same.
    auto request = OpenRequest(call.verb, SentPath(call));
    if (!request) {
      SetErrorText(Text("request", "no_connection"));
      return false;
    }
    if (!Sign(call, *request)) return false;
    const bool done =
        call.download ? ExchangeInto(*request, *call.download) : Exchange(*request, call.sink);
    if (done) {
      // Handed over only on success, so after a failure the caller's pointer is as it was.
      if (reply) *reply = std::move(request);
      return true;
    }
    if (!FollowRedirect()) return false;
  }
  SetErrorText("The service redirected the request more than " +
               std::to_string(kStoreRedirectLimit) + " times in a row");
  return false;
}

bool CObjectStoreEngine::CheckServerReply(HttpRequest& request) {
  // Cleared before the check, so that a code found afterwards belongs to this reply and not to an
  // earlier failure.
  m_strErrorCode.clear();
  return CHttpEngine::CheckServerReply(request);
}

void CObjectStoreEngine::RecordStoreError() {
  if (FailedBody().empty()) {
    SetErrorText(m_Words.emptyErrorReply);
    return;
  }
  // A body that is not the store's document leaves the status name the error.
  CXmlReply reader;
  if (!reader.Load(FailedBody())) return;
  std::string code, message;
  reader.GetChildText("Error", "Code", code);
  reader.GetChildText("Error", "Message", message);
  m_strErrorCode = code;
  std::string text;
  if (!code.empty()) text = "Code: " + code;
  // Code "A" and message "b" give "Code: A Message: b"; a message alone gets no leading space.
  // With neither, the error text already set stays.
  if (!message.empty()) text += (text.empty() ? "" : " ") + std::string("Message: ") + message;
  if (!text.empty()) SetErrorText(text);
}

bool CObjectStoreEngine::DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                                   ISyncBuffer* reply) {
  // The split is at the last "?": "a?b?x=1" gives the path "a?b" and the query "x=1". Without one,
  // substr up to npos keeps the whole path.
  const size_t mark = path.rfind('?');
  Call call;
  call.verb = verb;
  call.path = path.substr(0, mark);
  if (mark != std::string::npos) call.query = path.substr(mark + 1);
  // call.body is only a view, so these bytes must outlive Send. A null `body` leaves call.body
  // unset, while a buffer that yields no array gives an empty body that is set.
  std::string bytes;
  if (body) {
    if (const SyncByteArray whole = SyncBufferToByteArray(body)) bytes = whole.View();
    call.body = bytes;
  }
  uint64_t count = 0;
  if (reply) call.sink = InternetFileReadBuffer(reply, count);
  return Send(call);
}

bool CObjectStoreEngine::GetFile(const std::string& remote, const std::string& local,
                                 InternetProgressFn, void*) {
  // The file is made before anything is sent, so a target that cannot be opened costs no request.
  // The call keeps a pointer to it, so it must live until Send returns.
  const LocalFile file = LocalFile::ForDownload(local);
  if (!file) {
    SetErrorText(m_Words.unopenedDownload);
    return false;
  }
  Call download;
  download.path = ObjectPath(remote);
  download.download = &file;
  return Send(download);
}

bool CObjectStoreEngine::ReadHead(const std::string& path, std::unique_ptr<HttpRequest>& reply) {
  Call head;
  head.verb = kHttpHead;
  head.path = ObjectPath(path);
  // Keeps the passing request alive for the callers, which read the size and date from its
  // headers.
  return Send(head, &reply);
}

bool CObjectStoreEngine::GetFileSize(const std::string& path, uint64_t& size) {
  size = 0;
  std::unique_ptr<HttpRequest> reply;
  if (!ReadHead(path, reply)) return false;
  // A reply without Content-Length, or with one that does not start with a number, counts as size
  // 0 and still succeeds.
  size = std::strtoull(reply->Header("Content-Length").value_or("0").c_str(), nullptr, 10);
  return true;
}

bool CObjectStoreEngine::GetFileCharacteristicsByPath(const std::string& path, FindData& found) {
  std::unique_ptr<HttpRequest> reply;
  if (!ReadHead(path, reply)) return false;
  found = FindData();
  const size_t slash = path.rfind('/');
  found.cFileName = slash == std::string::npos ? path : path.substr(slash + 1);
  found.dwFileAttributes = kFileAttributeNormal;
  SetFindDataSize(
      found, std::strtoull(reply->Header("Content-Length").value_or("0").c_str(), nullptr, 10));
  // A missing date reaches ReadModified as "". If it cannot be read the call fails, although
  // `found` already holds the name and size.
  if (!ReadModified(reply->Header("Last-Modified").value_or(""), found.ftLastWriteTime)) {
    SetErrorText(Text("get_attr", "no_last_modified"));
    return false;
  }
  return true;
}

// Appends to `keys` without clearing it. On failure the names of the pages read before stay in it,
// so a caller must go by the result and not by the contents.
bool CObjectStoreEngine::ListKeys(const std::string& prefix, std::vector<std::string>& keys) {
  std::string marker;
  for (;;) {
    std::string body;
    Call list;
    list.path = ListingPath();
    list.query = KeysQuery(prefix, marker);
    list.sink = CollectReply(body, m_nReplyLimit);
    if (!Send(list)) return false;
    CXmlReply reader;
    std::vector<std::string> page;
    if (!reader.Load(body) || reader.Root()->name != m_Words.document ||
        !reader.GetTextList(std::string(m_Words.object), m_Words.objectName, page)) {
      SetErrorText(Text("remove", "unreadable_listing"));
      return false;
    }
    keys.insert(keys.end(), page.begin(), page.end());
    std::string next;
    const PageEnd end = NextPage(reader, marker, next);
    if (end == PageEnd::Last) return true;
    // A marker that does not advance would fetch the same page again without end.
    if (end == PageEnd::Stuck) {
      SetErrorText(Text("remove", m_Words.stuckMarker));
      return false;
    }
    marker = next;
  }
}

HRESULT CObjectStoreEngine::FindFirst(const std::string& folder, FindData& found,
                                      std::unique_ptr<InternetListing>& listing) {
  found = FindData();
  listing.reset();
  auto pages = std::make_unique<ObjectListing>();
  std::string marker;
  // Every page is read before the first entry is handed out, so a listing
  // is whole or fails.
  for (;;) {
    std::string body;
    Call list;
    list.path = ListingPath();
    // Besides the query this fills in the prefix, which ReadEntryName later cuts off each name.
    list.query = BuildListUrl(folder, marker, pages->prefix);
    list.sink = CollectReply(body, m_nReplyLimit);
    if (!Send(list)) return E_FAIL;
    // This reference holds only for the current round, as the next emplace_back may move the
    // pages; the readers are on the heap and stay in place.
    ObjectListing::Page& added = pages->pages.emplace_back();
    added.reader = std::make_unique<CXmlReply>();
    CXmlReply& page = *added.reader;
    if (!page.Load(body) || page.Root()->name != m_Words.document) {
      SetErrorText(Concatenated(Text("findfirst", "unreadable_page"), ": the listing of ", folder,
                                " is no ", m_Words.document, " document"));
      return E_FAIL;
    }
    // A page is never larger than asked: a peer that lists without end is
    // refused before it fills the memory page by page.
    if (const size_t entries = page.CountElements(std::string(m_Words.object)) +
                               page.CountElements(std::string(m_Words.folder));
        m_Words.boundedPages && entries > static_cast<size_t>(kPageKeys)) {
      // Objects and folders count together: 600 objects and 401 folders make 1001 and are refused,
      // while exactly 1000 pass. Stores without boundedPages are not held to this.
      SetErrorText(Concatenated(Text("findfirst", "page_too_large"), ": the listing of ", folder,
                                " gave ", std::to_string(entries), " names for a page of ",
                                std::to_string(kPageKeys)));
      return E_FAIL;
    }
    std::string next;
    const PageEnd end = NextPage(page, marker, next);
    if (end == PageEnd::Last) break;
    // A marker that does not move on would ask for the same page for ever.
    if (end == PageEnd::Stuck) {
      SetErrorText(Concatenated(Text("findfirst", m_Words.stuckMarker), ": the listing of ", folder,
                                " repeats its marker"));
      return E_FAIL;
    }
    marker = next;
  }
  const HRESULT first = NextEntry(*pages, found, "findfirst");
  if (first == S_OK) {
    listing = std::move(pages);
    return S_OK;
  }
  found = FindData();
  // An empty folder is a success with an empty `found` and a null listing, so callers must check
  // the listing before they call FindNext.
  return first == kInternetNoMoreFiles ? S_OK : first;
}

HRESULT CObjectStoreEngine::FindNext(InternetListing& listing, FindData& found) {
  // A listing of another kind has no pages to walk and is refused.
  auto* pages = dynamic_cast<ObjectListing*>(&listing);
  if (!pages) return E_FAIL;
  return NextEntry(*pages, found, "findnext");
}

HRESULT CObjectStoreEngine::NextEntry(ObjectListing& listing, FindData& found, const char* op) {
  // Each call resumes at the saved page and indexes. A page that yields no further entry is left
  // and the loop tries the next, so pages with only skipped names do not end the listing.
  while (listing.page < listing.pages.size()) {
    ObjectListing::Page& page = listing.pages[listing.page];
    if (!page.reader) return E_FAIL;
    // A page's objects first, then its folders.
    const XmlNode* element = nullptr;
    uint32_t code = NextNamed(listing, *page.reader, m_Words.object, m_Words.objectName,
                              page.objects, found, element);
    if (code == CXmlReply::kFound) {
      found.dwFileAttributes = kFileAttributeNormal;
      // With an empty properties word the size and date are read from the object's own element,
      // otherwise from the named child. An object lacking either fails the listing rather than
      // being left out.
      const XmlNode* properties = element;
      if ((!m_Words.properties.empty() &&
           !page.reader->FindChild(m_Words.properties, *element, properties)) ||
          !page.reader->GetChildSize(m_Words.size, *properties, found) ||
          !page.reader->GetChildDate(m_Words.modified, *properties, found))
        code = CXmlReply::kUnreadable;
    } else if (code == CXmlReply::kNoMoreItems) {
      // Once the objects are used up, the call above reports no more items each time, so later
      // calls come straight here and go on at page.folders.
      code = NextNamed(listing, *page.reader, m_Words.folder, m_Words.folderName, page.folders,
                       found, element);
      // Set after the search, because NextNamed resets `found` for each element it tries.
      found.dwFileAttributes = kFileAttributeDirectory;
    }
    if (code == CXmlReply::kFound) return S_OK;
    if (code != CXmlReply::kNoMoreItems) {
      SetErrorText(Text(op, "unreadable_entry"));
      return E_FAIL;
    }
    // A page read to its end is freed.
    page.reader.reset();
    ++listing.page;
  }
  return kInternetNoMoreFiles;
}

uint32_t CObjectStoreEngine::NextNamed(const ObjectListing& listing, CXmlReply& reader,
                                       std::string_view tag, std::string_view nameTag,
                                       size_t& index, FindData& found, const XmlNode*& element) {
  for (;;) {
    const uint32_t code = reader.GetElement(std::string(tag), index, element);
    // A page without any element of this tag is simply at its end, such as a folder that holds no
    // subfolders.
    if (code == CXmlReply::kNoList) return CXmlReply::kNoMoreItems;
    if (code != CXmlReply::kFound) return code;
    // Advanced before the name is judged, so a skipped element is not met again and the next call
    // starts behind the one returned.
    ++index;
    bool skip = false;
    found = FindData();
    const XmlNode* name = nullptr;
    if (reader.FindChild(nameTag, *element, name) && ReadEntryName(*name, listing, found, skip))
      return CXmlReply::kFound;
    // Only names marked to be skipped let the loop go on; an element without a name child leaves
    // `skip` false and makes the page unreadable.
    if (!skip) return CXmlReply::kUnreadable;
  }
}

bool CObjectStoreEngine::ReadEntryName(const XmlNode& node, const ObjectListing& listing,
                                       FindData& found, bool& skip) {
  skip = false;
  std::string name = node.Text();
  // Slashes at both ends are dropped: with the prefix "a/b/", "/a/b/c/" becomes "a/b/c" here and
  // "c" further down. A name of slashes alone ends up empty.
  name.erase(name.find_last_not_of('/') == std::string::npos ? 0 : name.find_last_not_of('/') + 1);
  name.erase(0, std::min(name.find_first_not_of('/'), name.size()));
  if (!name.starts_with(listing.prefix)) {
    // The folder's own placeholder or marker ("a/b/" below "a/b/" trims to
    // "a/b"), or a name the store should not have listed here.
    skip = listing.prefix.starts_with(name);
    // For an unrelated name, such as "x/y" below "a/b/", `skip` is false here and NextNamed
    // reports the entry as unreadable, which fails the listing.
    return false;
  }
  name.erase(0, listing.prefix.size());
  // The hidden word is looked for anywhere in what remains after the prefix, so a match in the
  // folder's own path hides nothing.
  if (name.empty() ||
      (!m_Words.hiddenName.empty() && name.find(m_Words.hiddenName) != std::string::npos)) {
    skip = true;
    return false;
  }
  // A name refused here is left out with a warning, and the rest of the folder is still listed.
  if (const std::string why = WhyNameIsNotListed(name); !why.empty()) {
    WarnNameNotListed(listing.prefix, name, why);
    skip = true;
    return false;
  }
  found.cFileName = name;
  return true;
}

}  // namespace qv
