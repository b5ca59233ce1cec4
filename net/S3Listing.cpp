/*
 * Lists one folder of the bucket and turns the reply pages into find entries. FindFirst requests
 * every page up front, carrying the marker from one to the next, and keeps the parsed pages in the
 * listing it hands out; FindNext then reads them without another request. Each page holds its own
 * read positions: ReadS3Entry hands out the files and, once they run out, passes to ReadS3Prefix
 * for the subfolders, both taking names from ReadS3Name. A folder with nothing to list is a
 * success without a listing object.
 */
#include "net/ListedNames.h"
#include "net/S3Engine.h"
#include "platform/FindData.h"

namespace qv {
namespace {

std::string TrimmedRight(std::string text, char c) {
  // A text of nothing but `c` has no last other character, so it is erased from 0 and comes back
  // empty.
  const size_t last = text.find_last_not_of(c);
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

// The last key or prefix of the page: where a page without a next marker
// goes on from.
std::string LastEntryOf(CXmlReply& reader) {
  // Each list is taken to be in key order, so its last item is its greatest. With the last key
  // "a/k" and the last prefix "a/z/", the page ended at "a/z/". A page with neither gives an empty
  // text, which FindFirst refuses as a marker that does not advance.
  std::vector<std::string> keys, prefixes;
  reader.GetTextList("Contents", "Key", keys);
  reader.GetTextList("CommonPrefixes", "Prefix", prefixes);
  std::string last = keys.empty() ? std::string() : keys.back();
  if (!prefixes.empty() && prefixes.back() > last) last = prefixes.back();
  return last;
}

}  // namespace

void CS3Engine::BuildListUrl(const std::string& folder, const std::string& marker,
                             std::string& query, std::string& prefix) {
  query = "max-keys=" + std::to_string(kPageKeys) + "&delimiter=%2F";
  prefix.clear();
  // The root sends no prefix. A folder such as "/a/b" is listed as "a/b/", whose closing "/" keeps
  // a sibling like "a/bc" out.
  if (folder != "/" && !folder.empty()) {
    prefix = folder;
    FolderPath(prefix, true);
    if (prefix == "/") prefix.clear();
    query += "&prefix=" + UrlEncode(prefix, true);
  }
  if (!marker.empty()) query += "&marker=" + UrlEncode(marker, true);
}

// A reply without the element, or with any text but exactly "true", counts as the last page.
bool CS3Engine::IsListTruncated(CXmlReply& reader) {
  std::string truncated;
  return reader.GetChildText("ListBucketResult", "IsTruncated", truncated) && truncated == "true";
}

HRESULT CS3Engine::FindFirst(const std::string& folder, FindData& found,
                             std::unique_ptr<InternetListing>& listing) {
  found = FindData();
  listing.reset();
  auto pages = std::make_unique<S3Listing>();
  std::string marker;
  // Every page is read before the first entry is handed out.
  for (;;) {
    std::string query, prefix, body;
    BuildListUrl(folder, marker, query, prefix);
    Exchange list;
    list.query = query;
    list.sink = CollectReply(body, m_nReplyLimit);
    if (!Send(list)) return E_FAIL;
    // The reference holds only until the next emplace_back, which may move the pages, so it is
    // used within this turn alone.
    S3ListPage& page = pages->pages.emplace_back();
    page.prefix = prefix;
    page.reader = std::make_unique<CXmlReply>();
    page.reader->Load(body);
    // A passing reply with some other document must not read as an empty folder.
    if (!page.reader->Root() || page.reader->Root()->name != "ListBucketResult") {
      SetErrorText("s3::findfirst::unreadable_page: the listing of " + folder +
                   " is no ListBucketResult document");
      return E_FAIL;
    }
    if (!IsListTruncated(*page.reader)) break;
    std::string next;
    if (!page.reader->GetChildText("ListBucketResult", "NextMarker", next) || next.empty())
      next = LastEntryOf(*page.reader);
    // A marker that does not move on would ask for the same page for ever.
    if (next <= marker) {
      SetErrorText("s3::findfirst::marker_does_not_advance: the listing of " + folder +
                   " repeats its marker");
      return E_FAIL;
    }
    marker = next;
  }
  // The loop is left this way only after a page was added, so there is a front.
  const uint32_t code = ReadS3Entry(pages->pages.front(), found);
  if (code == CXmlReply::kFound) {
    listing = std::move(pages);
    return S_OK;
  }
  if (code == CXmlReply::kNoMoreItems) {
    // The first page may hold only skipped names; the later ones are read
    // as FindNext reads them.
    if (pages->pages.size() > 1) {
      // The first page's positions already stand at its end, so FindNext frees it and moves on to
      // the second. When the later pages hold only skipped names too, the end of the list becomes
      // S_OK without a listing, as for an empty folder.
      const HRESULT next = FindNext(*pages, found);
      if (next == S_OK) listing = std::move(pages);
      return next == kInternetNoMoreFiles ? S_OK : next;
    }
    return S_OK;
  }
  SetErrorText("s3::findfirst::unreadable_entry");
  return E_FAIL;
}

HRESULT CS3Engine::FindNext(InternetListing& listing, FindData& found) {
  auto* pages = dynamic_cast<S3Listing*>(&listing);
  if (!pages) return E_FAIL;
  while (pages->page < pages->pages.size()) {
    S3ListPage& page = pages->pages[pages->page];
    if (!page.reader) return E_FAIL;
    const uint32_t code = ReadS3Entry(page, found);
    if (code == CXmlReply::kFound) return S_OK;
    if (code != CXmlReply::kNoMoreItems) {
      SetErrorText("s3::findnext::unreadable_entry");
      return static_cast<HRESULT>(0x80070000u | code);
    }
    // A page read to its end is freed.
    page.reader.reset();
    // After the last page the index equals the count, so further calls keep answering with the end
    // of the list.
    ++pages->page;
  }
  return kInternetNoMoreFiles;
}

uint32_t CS3Engine::ReadS3Entry(S3ListPage& page, FindData& found) {
  for (;;) {
    const XmlNode* element = nullptr;
    const uint32_t code = page.reader->GetElement("Contents", page.contents, element);
    // The end of the files is not the end of the page: its subfolders follow. The file position
    // stays where it is, so later calls come straight here again.
    if (code == CXmlReply::kNoMoreItems) return ReadS3Prefix(page, found);
    if (code != CXmlReply::kFound) return code;
    // Counted before the name is read, so that the loop does not meet a skipped element again.
    ++page.contents;
    bool skip = false;
    found = FindData();
    if (!ReadS3Name(*element, "Key", page, found, skip)) {
      if (skip) continue;
      return CXmlReply::kUnreadable;
    }
    found.dwFileAttributes = kFileAttributeNormal;
    if (!page.reader->GetChildSize("Size", *element, found) ||
        !page.reader->GetChildDate("LastModified", *element, found))
      return CXmlReply::kUnreadable;
    return CXmlReply::kFound;
  }
}

uint32_t CS3Engine::ReadS3Prefix(S3ListPage& page, FindData& found) {
  for (;;) {
    const XmlNode* element = nullptr;
    const uint32_t code = page.reader->GetElement("CommonPrefixes", page.prefixes, element);
    if (code != CXmlReply::kFound) return code;
    ++page.prefixes;
    bool skip = false;
    found = FindData();
    if (!ReadS3Name(*element, "Prefix", page, found, skip)) {
      if (skip) continue;
      return CXmlReply::kUnreadable;
    }
    // Only the name is read from a common prefix, so the size and date keep their defaults.
    found.dwFileAttributes = kFileAttributeDirectory;
    return CXmlReply::kFound;
  }
}

bool CS3Engine::ReadS3Name(const XmlNode& element, std::string_view child, const S3ListPage& page,
                           FindData& found, bool& skip) {
  skip = false;
  const XmlNode* node = nullptr;
  if (!page.reader->FindChild(child, element, node)) return false;
  std::string key = node->Text();
  // The page's prefix has no leading "/", so the key must lose its own before the two are
  // compared. For a key of slashes only, min turns npos into the size and the key becomes empty.
  key.erase(0, std::min(key.find_first_not_of('/'), key.size()));
  if (!key.starts_with(page.prefix)) {
    // The folder's own marker, or a key the service should not have listed.
    skip = page.prefix.starts_with(key);
    return false;
  }
  // Under the prefix "a/b/", the key "a/b/c.txt" gives "c.txt" and the common prefix "a/b/d/"
  // gives "d".
  const std::string name = TrimmedRight(key.substr(page.prefix.size()), '/');
  if (name.empty()) {
    skip = true;
    return false;
  }
  if (const std::string why = WhyNameIsNotListed(name); !why.empty()) {
    WarnNameNotListed(page.prefix, name, why);
    skip = true;
    return false;
  }
  found.cFileName = name;
  return true;
}

}  // namespace qv
