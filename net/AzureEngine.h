// The Azure Blob client of one container of one storage account, version
// "2009-09-19": every request signed with the account's shared key, the
// container's flat names shown as folders at "/" (a folder kept by its
// zero-length placeholder "path/"), files uploaded as numbered blocks and
// committed by their block list, copies made by the service. Names that hold
// "_QUELVAR" are never listed. Its error texts begin with "azure::".
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/HttpEngine.h"
#include "net/XmlReply.h"

namespace qv {

// One reply page of a listing and how far it has been read.
struct AzureListPage {
  std::string
      prefix;  // the listed folder as sent: no leading "/", one trailing "/"; empty at the root
  std::unique_ptr<CXmlReply> reader;
  size_t blobs = 0;
  size_t prefixes = 0;
};

// A folder's pages, all read by FindFirst; each is freed once read past.
struct AzureListing final : InternetListing {
  std::vector<AzureListPage> pages;
  size_t page = 0;
};

class CAzureEngine : public CHttpEngine {
 public:
  static constexpr const char* kVersion = "2009-09-19";
  // Names asked for per listing page.
  static constexpr int kPageSize = 1000;
  // The bytes of one uploaded block.
  static constexpr size_t kBlockSize = 4194304;
  // Block ids keep one length only up to this block count.
  static constexpr uint64_t kBlockLimit = 99999;

  CAzureEngine() = default;

  // False for an empty container; the container is kept in lower case.
  bool SetParameters(const std::string& domain, const std::string& container,
                     const std::string& account, const std::string& sharedKey,
                     int32_t securityMode);
  // A fresh session and connection to "account.domain".
  bool Start();
  // Creates the container; one that exists already counts as made.
  bool CreateContainer(const std::string& name);
  // The service copies the source blob to the target.
  bool CopyBlob(const std::string& from, const std::string& to);

  bool GetFile(const std::string& remote, const std::string& local, InternetProgressFn progress,
               void* context) override;
  // A block blob: one empty PUT for an empty file, else blocks of kBlockSize
  // and their list; nothing is a blob before the list is committed.
  bool PutFile(const std::string& local, const std::string& remote, InternetProgressFn progress,
               void* context) override;
  // A copy, then the removal of the source; a failed copy removes nothing.
  bool MoveFile(const std::string& from, const std::string& to) override;
  // The blob and every blob under "path/", every listing page.
  HRESULT RemoveFile(const std::string& path) override;
  bool RemoveDirectory(const std::string& path) override;
  // The folder's placeholder blob.
  bool CreateDir(const std::string& path) override;
  HRESULT FindFirst(const std::string& folder, FindData& found,
                    std::unique_ptr<InternetListing>& listing) override;
  HRESULT FindNext(InternetListing& listing, FindData& found) override;
  bool GetFileSize(const std::string& path, uint64_t& size) override;
  // A HEAD of the blob: always a file.
  bool GetFileCharacteristicsByPath(const std::string& path, FindData& found) override;
  bool IsNotFoundFailure() override { return m_dwStatusCode == 404; }
  // The status check, then the service's error document: "Code: … Message: …".
  bool CheckServerReply(HttpRequest& request) override;
  // Signs a GET of the target (encoded, "?query" kept), as a listing is signed.
  bool ApplyRequestHeaders(int32_t verb, const std::string& target, HttpRequest& request) override;
  // One signed request on the resource (container and path, before
  // encoding; a "?query" behind it is kept encoded).
  bool DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                 ISyncBuffer* reply) override;

  // "quelvar%05u" of the block number, in base64.
  static std::string BlockId(uint64_t number);
  // The block list document of the ids, in their order.
  static std::string BlockListDocument(const std::vector<std::string>& ids);
  // The canonicalized resource of an encoded target ("photos?comp=list"): the
  // path as it is, then one "\nname:value" line per query parameter, decoded,
  // in order.
  static std::string CanonicalizedResource(std::string_view target);
  // "Mon, 03 May 2010 08:05:09 GMT" in English whatever the locale.
  static std::string FormatRequestDate(std::chrono::system_clock::time_point time);
  // The string to sign: the verb, the eleven standard header lines (only
  // Content-Length filled), the canonical headers and the resource.
  std::string StringToSign(std::string_view verb, std::string_view contentLength,
                           std::string_view extraHeader, std::string_view date,
                           std::string_view canonicalizedResource) const;
  // The three signing headers on the request; false when no signature can be
  // made (the key is no base64 text).
  bool SignRequest(const std::string& stringToSign, const std::string& date, HttpRequest& request);
  // The listing query of the folder after the marker, and the prefix it lists.
  std::string BuildListUrl(const std::string& folder, const std::string& marker,
                           std::string& prefix) const;

  std::string m_strDomain;
  std::string m_strContainer;
  std::string m_strAccount;
  std::string m_strSharedKey;
  // The Code of the last error reply; emptied at every reply check.
  std::string m_strErrorCode;

 private:
  // What one request sends and where its reply goes.
  struct Exchange {
    int32_t verb = kHttpGet;
    std::string resource;  // container and path, before encoding
    std::string query;     // encoded, without "?"
    // The Content-Length line signed: empty, or the bytes sent.
    std::string contentLength;
    std::string extraHeader;  // "name:value", signed and sent
    std::string_view body;
    bool hasBody = false;
    HttpRequest::BodySink sink;  // the body of a passing reply
    std::function<void(HttpRequest&)> prepare;  // once the request is open
  };
  // Sends the exchange; a redirect or an error status fails it with the
  // service's text. `reply` keeps the request of the passing reply.
  bool Send(Exchange& exchange, std::unique_ptr<HttpRequest>* reply = nullptr);
  // The error text of a failed reply's body.
  void RecordServiceError(const std::string& errorBody);
  std::string Resource(std::string_view path) const;
  bool PutEmptyBlob(const std::string& path);
  bool PutBlock(const std::string& path, const std::string& id, std::string_view bytes);
  bool PutBlockList(const std::string& path, const std::vector<std::string>& ids);
  // Every blob name under the prefix, all pages.
  bool ListNames(const std::string& prefix, std::vector<std::string>& names);
  bool ReadHead(const std::string& path, std::unique_ptr<HttpRequest>& reply);
  // The next entry of a page: kFound, kNoMoreItems or kUnreadable.
  uint32_t ReadNextBlobEntry(AzureListPage& page, FindData& found);
  uint32_t ReadNextPrefixEntry(AzureListPage& page, FindData& found);
  // The entry's name below the page's prefix; false with `skip` for one
  // that is not listed.
  bool ReadEntryName(const XmlNode& element, const AzureListPage& page, FindData& found,
                     bool& skip);

  // The error body of the reply being sent.
  std::string m_strErrorBody;
};

}  // namespace qv
