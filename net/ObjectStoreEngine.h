// The base of the clients of object stores, S3 buckets and Azure blob
// containers: flat keys shown as folders at "/", each request signed by the
// store's rule and sent anew when the store redirects it, listings delimited
// by "/" and read page by page to their end before the first entry is handed
// out, every key under a prefix, downloads and item records by key.
//
// A client is used by one thread, the worker that opened its session (a
// job's, or the browse dialog's), and takes one call at a time: nothing in
// it is guarded against a second caller.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/HttpEngine.h"
#include "net/XmlReply.h"

namespace qv {

// What a store's listing documents and error texts call things.
struct ObjectStoreWords {
  const char* label;             // the first word of the error texts
  const char* emptyErrorReply;   // the text of a failed reply without a body
  const char* unopenedDownload;  // the text of a download's file that cannot be made
  std::string_view document;     // the listing's document element
  std::string_view object;       // an object's element and its name's
  std::string_view objectName;
  std::string_view properties;  // the element of an object's size and date; "": the object's own
  std::string_view size;
  std::string_view modified;
  std::string_view folder;  // a common prefix's element and its name's
  std::string_view folderName;
  std::string_view hiddenName;  // names holding it are not listed; "": none is hidden
  const char* stuckMarker;      // the word of a marker that would not move the listing on
  bool boundedPages;            // a page may not hold more entries than asked for
};

// A folder's pages, all read by FindFirst; each is freed once read past.
struct ObjectListing final : InternetListing {
  struct Page {
    std::unique_ptr<CXmlReply> reader;
    size_t objects = 0;
    size_t folders = 0;
  };
  // The listed folder's prefix as sent: no leading "/", one trailing "/";
  // empty at the root.
  std::string prefix;
  std::vector<Page> pages;
  size_t page = 0;
};

class CObjectStoreEngine : public CHttpEngine {
 public:
  // Keys asked for per listing page.
  static constexpr int kPageKeys = 1000;

  bool GetFile(const std::string& remote, const std::string& local, InternetProgressFn progress,
               void* context) override;
  HRESULT FindFirst(const std::string& folder, FindData& found,
                    std::unique_ptr<InternetListing>& listing) override;
  HRESULT FindNext(InternetListing& listing, FindData& found) override;
  bool GetFileSize(const std::string& path, uint64_t& size) override;
  // A HEAD of the object: always a file.
  bool GetFileCharacteristicsByPath(const std::string& path, FindData& found) override;
  bool IsNotFoundFailure() override { return m_dwStatusCode == 404; }
  // Empties the store's error code, then the status check.
  bool CheckServerReply(HttpRequest& request) override;
  // One signed request on the path (before encoding; a "?query" behind it
  // is kept encoded), the body's bytes sent and the reply's read into the
  // buffers.
  bool DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                 ISyncBuffer* reply) override;
  // The listing query of a page of the folder after the marker, and the
  // prefix it lists.
  virtual std::string BuildListUrl(const std::string& folder, const std::string& marker,
                                   std::string& prefix) = 0;

  // The store's Code of the last error reply; emptied at every reply check.
  const std::string& StoreErrorCode() const { return m_strErrorCode; }

 protected:
  // What one request sends and where its reply goes.
  struct Call {
    int32_t verb = kHttpGet;
    std::string path;   // the object's path in the store, before encoding
    std::string query;  // encoded, without "?"
    std::optional<std::string_view> body;
    // Headers of this request alone (lower-case names), signed and sent.
    std::vector<std::pair<std::string, std::string>> headers;
    HttpRequest::BodySink sink;           // the body of a passing reply
    const LocalFile* download = nullptr;  // or the file it goes into
  };
  // How a listing page ends: the last, one with the next page's marker, or
  // one whose marker would ask for the same pages again.
  enum class PageEnd { Last, Next, Stuck };

  explicit CObjectStoreEngine(const ObjectStoreWords& words) : m_Words(words) {}

  // Sends the call, signed, anew as long as the store redirects it; `reply`
  // keeps the request of the passing reply for its headers.
  bool Send(Call& call, std::unique_ptr<HttpRequest>* reply = nullptr);
  // The request's path and query as sent.
  virtual std::string SentPath(const Call& call) = 0;
  // The call's headers, signature and body on the request.
  virtual bool Sign(const Call& call, HttpRequest& request) = 0;
  // After a failed attempt: the store's redirect was taken and the call
  // goes again.
  virtual bool FollowRedirect() { return false; }
  // The store's path of an item's remote path, and of the listings.
  virtual std::string ObjectPath(const std::string& remote) const = 0;
  virtual std::string ListingPath() const = 0;
  // The query of a page of every key under the prefix, after the marker.
  virtual std::string KeysQuery(const std::string& prefix, const std::string& marker) = 0;
  // Where the loaded page leaves the listing; `next` is the next marker.
  virtual PageEnd NextPage(CXmlReply& page, const std::string& marker, std::string& next) = 0;
  // The date of a HEAD reply's Last-Modified.
  virtual bool ReadModified(const std::string& text, uint64_t& fileTime) const = 0;
  // The failed reply's error document: "Code: … Message: …".
  void RecordStoreError();
  // Every key under the prefix, all pages.
  bool ListKeys(const std::string& prefix, std::vector<std::string>& keys);
  bool ReadHead(const std::string& path, std::unique_ptr<HttpRequest>& reply);

  // Nonzero: the store is reached over https.
  int32_t m_nSecurityMode = 0;
  std::string m_strErrorCode;

 private:
  // The next entry of the listing in `op` ("findfirst", "findnext").
  HRESULT NextEntry(ObjectListing& listing, FindData& found, const char* op);
  // The next element of the tag after `index` that names a listed entry,
  // its name filled in: kFound, kNoMoreItems or kUnreadable.
  uint32_t NextNamed(const ObjectListing& listing, CXmlReply& reader, std::string_view tag,
                     std::string_view nameTag, size_t& index, FindData& found,
                     const XmlNode*& element);
  // The entry's name below the listing's prefix; false with `skip` for one
  // that is not listed.
  bool ReadEntryName(const XmlNode& name, const ObjectListing& listing, FindData& found,
                     bool& skip);
  std::string Text(std::string_view operation, std::string_view what) const;

  const ObjectStoreWords& m_Words;
};

}  // namespace qv
