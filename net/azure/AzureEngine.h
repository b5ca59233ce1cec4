// The Azure Blob client of one container of one storage account, version
// "2009-09-19": every request signed with the account's shared key, the
// container's flat names shown as folders at "/" (a folder kept by its
// zero-length placeholder "path/"), files uploaded as numbered blocks and
// committed by their block list, copies made by the service. Names that hold
// "_QUELVAR" are never listed. Its error texts begin with "azure::". Only the
// worker that opened its session calls it, one call at a time (the object
// store base says so).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/ObjectStoreEngine.h"

namespace qv {

class CAzureEngine : public CObjectStoreEngine {
 public:
  static constexpr const char* kVersion = "2009-09-19";
  // The bytes of one uploaded block.
  static constexpr size_t kBlockSize = 4194304;
  // Block ids keep one length only up to this block count.
  static constexpr uint64_t kBlockLimit = 99999;

  CAzureEngine();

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
  // The status check, then the service's error document: "Code: … Message: …".
  bool CheckServerReply(HttpRequest& request) override;
  // Signs a GET of the target (encoded, "?query" kept), as a listing is signed.
  bool ApplyRequestHeaders(int32_t verb, const std::string& target, HttpRequest& request) override;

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
  std::string BuildListUrl(const std::string& folder, const std::string& marker,
                           std::string& prefix) override;

  // The container in lower case, and the account's host "account.domain".
  const std::string& Container() const { return m_strContainer; }
  std::string Host() const { return m_strAccount + "." + m_strDomain; }

 protected:
  std::string SentPath(const Call& call) override;
  bool Sign(const Call& call, HttpRequest& request) override;
  // Redirects are not followed, and no other place's reply is taken for
  // this one's: a redirect's error names where it pointed.
  void RecordRedirect(const HttpRequest& request) override;
  std::string ObjectPath(const std::string& remote) const override { return Resource(remote); }
  std::string ListingPath() const override { return m_strContainer; }
  std::string KeysQuery(const std::string& prefix, const std::string& marker) override;
  PageEnd NextPage(CXmlReply& page, const std::string& marker, std::string& next) override;
  bool ReadModified(const std::string& text, uint64_t& fileTime) const override;

 private:
  std::string Resource(std::string_view path) const;
  bool PutEmptyBlob(const std::string& path);
  bool PutBlock(const std::string& path, const std::string& id, std::string_view bytes);
  bool PutBlockList(const std::string& path, const std::vector<std::string>& ids);

  std::string m_strDomain;
  std::string m_strContainer;
  std::string m_strAccount;
  std::string m_strSharedKey;
};

}  // namespace qv
