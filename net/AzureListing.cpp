/*
 * Lists one folder of a container as files and subfolders. FindFirst asks for page after page,
 * following the marker each reply gives, and parses them all before it hands out the first entry.
 * FindNext then walks the parsed pages without any further request, giving a page's blobs first
 * and its prefixes after them. The reading position lives in the listing and its pages, not in the
 * engine, so the listing from FindFirst must be passed to each FindNext. Both entry readers leave
 * it to ReadEntryName to cut the name and to decide what is passed over.
 */
#include "framework/values/Encoding.h"
#include "net/AzureEngine.h"
#include "net/ListedNames.h"
#include "platform/FindData.h"

namespace qv {
namespace {

// The metadata folder of a synchronised location, and anything named like it.
constexpr std::string_view kHiddenName = "_QUELVAR";

}  // namespace

std::string CAzureEngine::BuildListUrl(const std::string& folder, const std::string& marker,
                                       std::string& prefix) const {
  // With the delimiter the service folds all names below the next "/" into one BlobPrefix, so only
  // the folder's direct children come back. The size asked for here is the one FindFirst holds
  // each page to.
  std::string query =
      "restype=container&comp=list&delimiter=%2F&maxresults=" + std::to_string(kPageSize);
  prefix.clear();
  if (folder != "/" && !folder.empty()) {
    prefix = folder;
    FolderPath(prefix, true);
    // The root is listed with no prefix at all: blob names carry no leading "/", so sending "/"
    // would match none of them.
    if (prefix == "/") prefix.clear();
    if (!prefix.empty()) query += "&prefix=" + ::UrlEncode(prefix);
  }
  // The marker is the service's own text, sent back encoded as any value.
  if (!marker.empty()) query += "&marker=" + ::UrlEncode(marker);
  return query;
}

// S_OK has two forms: with a listing, found holds the first entry; with a null listing, the folder
// has nothing to show and found is blank. Callers must test the listing before they call FindNext.
HRESULT CAzureEngine::FindFirst(const std::string& folder, FindData& found,
                                std::unique_ptr<InternetListing>& listing) {
  found = FindData();
  listing.reset();
  auto pages = std::make_unique<AzureListing>();
  std::string marker;
  // Every page is read before the first entry is handed out, so a listing
  // is whole or fails.
  for (;;) {
    std::string prefix, body;
    Exchange list;
    list.resource = m_strContainer;
    list.query = BuildListUrl(folder, marker, prefix);
    list.sink = CollectReply(body, m_nReplyLimit);
    if (!Send(list)) return E_FAIL;
    AzureListPage& page = pages->pages.emplace_back();
    page.prefix = prefix;
    page.reader = std::make_unique<CXmlReply>();
    if (!page.reader->Load(body) || page.reader->Root()->name != "EnumerationResults") {
      SetErrorText("azure::findfirst::unreadable_page: the listing of " + folder +
                   " is no EnumerationResults document");
      return E_FAIL;
    }
    // A page is never larger than asked: a peer that lists without end is
    // refused before it fills the memory page by page.
    const size_t entries =
        page.reader->CountElements("Blob") + page.reader->CountElements("BlobPrefix");
    // Blobs and prefixes are counted together because the service's page size covers both: 600
    // blobs and 400 prefixes pass, one more entry of either kind is refused.
    if (entries > static_cast<size_t>(kPageSize)) {
      SetErrorText("azure::findfirst::page_too_large: the listing of " + folder + " gave " +
                   std::to_string(entries) + " names for a page of " + std::to_string(kPageSize));
      return E_FAIL;
    }
    // The document element's own child: no walk of the whole page for it.
    const XmlNode* nextMarker = page.reader->Root()->FirstChildElement("NextMarker");
    const std::string next = nextMarker ? nextMarker->Text() : std::string();
    // A missing NextMarker and an empty one both mean the last page.
    if (next.empty()) break;
    // Sending the same marker again would bring the same page without end. The first page cannot
    // trip this, since the marker is still empty there and next is not.
    if (next == marker) {
      SetErrorText("azure::findfirst::marker_repeats: the listing of " + folder +
                   " repeats its marker");
      return E_FAIL;
    }
    marker = next;
  }
  // The first entry is read while the pages still belong to this function, so on a failure or an
  // empty folder they are freed here and the caller gets no listing.
  const HRESULT first = FindNext(*pages, found);
  if (first == S_OK) {
    listing = std::move(pages);
    return S_OK;
  }
  found = FindData();
  return first == kInternetNoMoreFiles ? S_OK : first;
}

HRESULT CAzureEngine::FindNext(InternetListing& listing, FindData& found) {
  auto* pages = dynamic_cast<AzureListing*>(&listing);
  if (!pages) return E_FAIL;
  // The loop passes over pages that yield nothing, such as one whose entries are all skipped, so
  // the end is reported only after the last page.
  while (pages->page < pages->pages.size()) {
    AzureListPage& page = pages->pages[pages->page];
    if (!page.reader) return E_FAIL;
    uint32_t code = ReadNextBlobEntry(page, found);
    // Once the blobs are used up, each later call gets kNoMoreItems from them again and goes
    // straight on to the prefixes.
    if (code == CXmlReply::kNoMoreItems) code = ReadNextPrefixEntry(page, found);
    if (code == CXmlReply::kFound) return S_OK;
    if (code != CXmlReply::kNoMoreItems) {
      SetErrorText("azure::findnext::unreadable_entry");
      return E_FAIL;
    }
    // A page read to its end is freed.
    page.reader.reset();
    ++pages->page;
  }
  return kInternetNoMoreFiles;
}

uint32_t CAzureEngine::ReadNextBlobEntry(AzureListPage& page, FindData& found) {
  for (;;) {
    const XmlNode* element = nullptr;
    const uint32_t code = page.reader->GetElement("Blob", page.blobs, element);
    if (code == CXmlReply::kNoList) return CXmlReply::kNoMoreItems;
    if (code != CXmlReply::kFound) return code;
    // Moved on before the entry is judged, or a skipped entry would be read again for ever.
    ++page.blobs;
    bool skip = false;
    found = FindData();
    if (!ReadEntryName(*element, page, found, skip)) {
      if (skip) continue;
      return CXmlReply::kUnreadable;
    }
    found.dwFileAttributes = kFileAttributeNormal;
    const XmlNode* properties = nullptr;
    // A blob without a readable size or date counts as unreadable, which makes FindNext fail
    // instead of showing a file with wrong values.
    if (!page.reader->FindChild("Properties", *element, properties) ||
        !page.reader->GetChildSize("Content-Length", *properties, found) ||
        !page.reader->GetChildDate("Last-Modified", *properties, found))
      return CXmlReply::kUnreadable;
    return CXmlReply::kFound;
  }
}

uint32_t CAzureEngine::ReadNextPrefixEntry(AzureListPage& page, FindData& found) {
  for (;;) {
    const XmlNode* element = nullptr;
    const uint32_t code = page.reader->GetElement("BlobPrefix", page.prefixes, element);
    if (code == CXmlReply::kNoList) return CXmlReply::kNoMoreItems;
    if (code != CXmlReply::kFound) return code;
    ++page.prefixes;
    bool skip = false;
    found = FindData();
    if (!ReadEntryName(*element, page, found, skip)) {
      if (skip) continue;
      return CXmlReply::kUnreadable;
    }
    // No size or date is read for a prefix; both keep the values of the fresh FindData.
    found.dwFileAttributes = kFileAttributeDirectory;
    return CXmlReply::kFound;
  }
}

// False means two things: with skip set the caller goes on to the next entry, without it the entry
// is unreadable and the listing fails. Below "a/b/", the prefix "a/b/c/" is trimmed to "a/b/c" and
// listed as "c".
bool CAzureEngine::ReadEntryName(const XmlNode& element, const AzureListPage& page, FindData& found,
                                 bool& skip) {
  skip = false;
  const XmlNode* node = nullptr;
  if (!page.reader->FindChild("Name", element, node)) return false;
  std::string name = node->Text();
  // A name made only of slashes becomes empty here and ends up skipped, at the root as well as in
  // a folder.
  name.erase(name.find_last_not_of('/') == std::string::npos ? 0 : name.find_last_not_of('/') + 1);
  name.erase(0, std::min(name.find_first_not_of('/'), name.size()));
  // Below "a/b/", the name "x/y" is no beginning of the prefix, so skip stays false and the
  // listing fails.
  if (!name.starts_with(page.prefix)) {
    // The folder's own placeholder ("a/b/" below "a/b/" trims to "a/b"), or
    // a name the service should not have listed here.
    skip = std::string(page.prefix).starts_with(name);
    return false;
  }
  name.erase(0, page.prefix.size());
  if (name.empty() || name.find(kHiddenName) != std::string::npos) {
    skip = true;
    return false;
  }
  // One name that cannot be listed costs only itself: the reason is passed on and the rest of the
  // folder is still read.
  if (const std::string why = WhyNameIsNotListed(name); !why.empty()) {
    WarnNameNotListed(page.prefix, name, why);
    skip = true;
    return false;
  }
  found.cFileName = name;
  return true;
}

}  // namespace qv
