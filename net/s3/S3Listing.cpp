/*
 * Builds the query strings for listing an S3 bucket and works out where the next page starts. The
 * query of BuildListUrl or KeysQuery goes out, NextPage reads the parsed reply, and the marker it
 * gives goes into the next query until it answers Last or Stuck. Nothing is kept between pages:
 * the marker alone carries the position.
 */
#include "net/s3/S3Engine.h"

namespace qv {
namespace {

// The last key or prefix of the page: where a page without a next marker
// goes on from.
std::string LastEntryOf(CXmlReply& reader) {
  std::vector<std::string> keys, prefixes;
  reader.GetTextList("Contents", "Key", keys);
  reader.GetTextList("CommonPrefixes", "Prefix", prefixes);
  std::string last = keys.empty() ? std::string() : keys.back();
  // S3 sorts keys and prefixes in two separate lists, so the page ends at the larger of the two
  // last entries: "b/1" and "b/4/" give "b/4/".
  if (!prefixes.empty() && prefixes.back() > last) last = prefixes.back();
  return last;
}

}  // namespace

std::string CS3Engine::BuildListUrl(const std::string& folder, const std::string& marker,
                                    std::string& prefix) {
  std::string query = "max-keys=" + std::to_string(kPageKeys) + "&delimiter=%2F";
  prefix.clear();
  if (folder != "/" && !folder.empty()) {
    prefix = folder;
    FolderPath(prefix, true);
    if (prefix == "/") prefix.clear();
    query += "&prefix=" + UrlEncode(prefix, true);
  }
  if (!marker.empty()) query += "&marker=" + UrlEncode(marker, true);
  return query;
}

// Without a delimiter the keys at every depth below the prefix are listed, where BuildListUrl has
// S3 fold subfolders into CommonPrefixes.
std::string CS3Engine::KeysQuery(const std::string& prefix, const std::string& marker) {
  std::string query =
      "max-keys=" + std::to_string(kPageKeys) + "&prefix=" + UrlEncode(prefix, true);
  if (!marker.empty()) query += "&marker=" + UrlEncode(marker, true);
  return query;
}

bool CS3Engine::IsListTruncated(CXmlReply& reader) {
  std::string truncated;
  return reader.GetChildText("ListBucketResult", "IsTruncated", truncated) && truncated == "true";
}

CObjectStoreEngine::PageEnd CS3Engine::NextPage(CXmlReply& page, const std::string& marker,
                                                std::string& next) {
  if (!IsListTruncated(page)) return PageEnd::Last;
  // S3 sends NextMarker only for listings with a delimiter. A truncated page with no entries
  // leaves next empty, which is never above the marker, so the paging ends as Stuck instead of
  // looping.
  if (!page.GetChildText("ListBucketResult", "NextMarker", next) || next.empty())
    next = LastEntryOf(page);
  // The markers are keys: each page's must come after the one before.
  return next > marker ? PageEnd::Next : PageEnd::Stuck;
}

}  // namespace qv
