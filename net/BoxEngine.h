// The Box client over its REST interface 2.0. Box addresses items by
// identifier ("0" is the account's root folder); the client answers the
// path-based calls of the remote backends by resolving each path from the
// nearest folder whose identifier it knows, and keeps what listings,
// uploads and new folders told it for the session. Names are compared
// without regard to letter case, as the service does.
//
// The access token goes as bearer only to the configured API and upload
// hosts; a download is redirected to an address that authorises itself
// (https only, at most five hops). A 401 renews the tokens at the web host
// and repeats the request, at most three times in a row. A replaced file
// is renamed aside, the new one uploaded, and the old one deleted after
// the upload or renamed back after a failure: nothing is lost in between.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/JsonServiceEngine.h"

namespace qv {

class CBoxEngine : public CJsonServiceEngine {
 public:
  static constexpr uint64_t kDefaultUploadLimit = 262144000;
  static constexpr uint32_t kRenewalLimit = 3;
  static constexpr uint32_t kRedirectLimit = 5;
  static constexpr const char* kRootId = "0";

  // An item a listing or a change told of.
  struct Entry {
    std::string id;
    FindData found;
    bool IsFolder() const { return (found.dwFileAttributes & kFileAttributeDirectory) != 0; }
  };

  CBoxEngine() = default;

  bool OpenInternetSession() override;
  // Connects to the host over HTTPS; false with the error recorded.
  bool Start(const std::string& host);
  // New tokens from the web host, then the API host again. After a failure
  // RenewalRefused() tells whether the service said no.
  bool RefreshOAuthAccessToken();
  bool RenewalRefused() const { return m_bRenewalRefused; }
  // Reads the account's upload limit.
  bool GetUserInfo();

  // By identifier.
  bool ListFolder(const std::string& id, std::vector<Entry>& entries);
  bool GetItemById(const std::string& id, bool folder, Entry& entry);
  bool CreateFolderIn(const std::string& name, const std::string& parentId, Entry& made);
  bool UploadInto(const std::string& local, const std::string& name, const std::string& parentId,
                  const std::string& replacedId, Entry& made, InternetProgressFn progress,
                  void* context);
  bool UpdateItem(const std::string& id, bool folder, const std::string& name,
                  const std::string& parentId, Entry* updated);
  bool DeleteItem(const std::string& id, bool folder);
  bool DownloadById(const std::string& id, const std::string& local);
  // The identifier of a path below the root; false when a name is missing
  // (IsNotFoundFailure) or a request failed.
  bool GetItemIdByPath(const std::string& path, std::string& id);

  // The remote backends' calls by path.
  bool GetFile(const std::string& remote, const std::string& local, InternetProgressFn progress,
               void* context) override;
  bool PutFile(const std::string& local, const std::string& remote, InternetProgressFn progress,
               void* context) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  HRESULT RemoveFile(const std::string& path) override;
  bool RemoveDirectory(const std::string& path) override;
  bool CreateDir(const std::string& path) override;
  HRESULT FindFirst(const std::string& folder, FindData& found,
                    std::unique_ptr<InternetListing>& listing) override;
  HRESULT FindNext(InternetListing& listing, FindData& found) override;
  bool GetFileCharacteristicsByPath(const std::string& path, FindData& found) override;
  bool UseSafeUpload() override { return false; }
  bool IsNotFoundFailure() override { return m_bNotFound; }

  bool CheckServerReply(HttpRequest& request) override;
  bool ApplyRequestHeaders(int32_t verb, const std::string& path, HttpRequest& request) override;
  bool DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                 ISyncBuffer* reply) override;

  // One API request with the 401 rule; the reply's body into `reply`.
  bool DoRequestVerb(const std::string& verb, const std::string& path, const std::string* body,
                     std::string* reply);

  std::string m_strClientId;
  std::string m_strClientSecret;
  std::string m_strAccessToken;
  std::string m_strRefreshToken;
  std::string m_strServiceMessage;
  std::string m_strConflictId;
  uint64_t m_nMaxUploadSize = kDefaultUploadLimit;
  uint32_t m_nRenewals = 0;
  std::string m_strApiHost;
  std::string m_strUploadHost;
  std::string m_strWebHost;

 private:
  struct Known {
    std::string id;
    bool folder = false;
    bool complete = false;  // a folder whose every child is known
    std::string name;       // as the service writes it
  };
  enum class Lookup { Found, Missing, Failed };

  bool RenewAfterDenial();
  bool SendUpload(const std::string& local, const std::string& name, const std::string& parentId,
                  Entry& made, InternetProgressFn progress, void* context, bool& broken);
  bool FindUploaded(const std::string& local, const std::string& name,
                    const std::string& parentId, const std::string& replacedId, Entry& made);
  bool FollowDownload(const HttpRequest& moved, const std::string& local);
  bool Replace(const std::string& local, const std::string& key, const std::string& name,
               const std::string& parentId, const Known& old, InternetProgressFn progress,
               void* context);

  // The item of a path, resolved from its nearest known folder.
  Lookup Resolve(const std::string& path, Known& item);
  // Resolve once more after the service said a known identifier is gone.
  Lookup ResolveAfresh(const std::string& path, Known& item);
  // Lists the folder of the key and learns its children.
  Lookup Learn(const std::string& key, const std::string& id);
  void Remember(const std::string& key, const Entry& entry);
  void Forget(const std::string& key);
  void Rename(const std::string& from, const std::string& to);
  Lookup Failure();

  std::map<std::string, Known> m_Known;  // by folded path, "" the root
  std::optional<std::pair<std::string, FindData>> m_JustWritten;
  bool m_bNotFound = false;
  bool m_bRenewalRefused = false;
};

// The key of a path in the client's map: its names in lower case, joined by
// "/" without a leading one.
std::string BoxPathKey(const std::string& path);

}  // namespace qv
