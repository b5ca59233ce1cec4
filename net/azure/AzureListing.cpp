#include "framework/values/Encoding.h"
#include "net/azure/AzureEngine.h"

namespace qv {

std::string CAzureEngine::BuildListUrl(const std::string& folder, const std::string& marker,
                                       std::string& prefix) {
  std::string query =
      "restype=container&comp=list&delimiter=%2F&maxresults=" + std::to_string(kPageKeys);
  prefix.clear();
  if (folder != "/" && !folder.empty()) {
    prefix = folder;
    FolderPath(prefix, true);
    if (prefix == "/") prefix.clear();
    if (!prefix.empty()) query += "&prefix=" + ::UrlEncode(prefix);
  }
  // The marker is the service's own text, sent back encoded as any value.
  if (!marker.empty()) query += "&marker=" + ::UrlEncode(marker);
  return query;
}

std::string CAzureEngine::KeysQuery(const std::string& prefix, const std::string& marker) {
  std::string query = "restype=container&comp=list&prefix=" + UrlEncode(prefix, true);
  if (!marker.empty()) query += "&marker=" + UrlEncode(marker, true);
  return query;
}

CObjectStoreEngine::PageEnd CAzureEngine::NextPage(CXmlReply& page, const std::string& marker,
                                                   std::string& next) {
  // The document element's own child: no walk of the whole page for it.
  const XmlNode* nextMarker = page.Root()->FirstChildElement("NextMarker");
  next = nextMarker ? nextMarker->Text() : std::string();
  if (next.empty()) return PageEnd::Last;
  // The markers are the service's own tokens: only one given again is known
  // not to move on.
  return next == marker ? PageEnd::Stuck : PageEnd::Next;
}

}  // namespace qv
