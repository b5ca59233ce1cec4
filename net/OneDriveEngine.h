// The OneDrive client over the Graph interface: items by their path below
// the drive's root, the access token as bearer, renewed with the refresh
// token when the service answers 401 (at most three times in a row). The
// bearer goes only to the configured Graph host; an upload session's URL
// authorises itself and gets none, nor does the address a download is
// redirected to (https only). An upload session's chunks follow the ranges
// the service still expects. A listing is whole or fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/JsonServiceEngine.h"

namespace qv {

class COneDriveEngine : public CJsonServiceEngine {
 public:
  static constexpr uint64_t kChunkSize = 8388608;
  static constexpr uint32_t kRenewalLimit = 3;
  // Chunks in a row of which the service takes nothing before an upload fails.
  static constexpr uint32_t kStalledChunkLimit = 3;

  COneDriveEngine() = default;

  // Connects to the host over HTTPS; false with the error recorded.
  bool Reconnect(const std::string& host);
  // New tokens from the sign-in host, then the Graph host again.
  bool RefreshOAuthAccessToken();

  bool GetFile(const std::string& remote, const std::string& local, InternetProgressFn progress,
               void* context) override;
  bool PutFile(const std::string& local, const std::string& remote, InternetProgressFn progress,
               void* context) override;
  // Moves go through MoveItem.
  bool MoveFile(const std::string&, const std::string&) override { return false; }
  bool MoveItem(const std::string& from, const std::string& to);
  HRESULT RemoveFile(const std::string& path) override;
  bool RemoveDirectory(const std::string& path) override;
  bool CreateDir(const std::string& path) override;
  HRESULT FindFirst(const std::string& folder, FindData& found,
                    std::unique_ptr<InternetListing>& listing) override;
  HRESULT FindNext(InternetListing& listing, FindData& found) override;
  bool GetFileCharacteristicsByPath(const std::string& path, FindData& found) override;
  bool CheckServerReply(HttpRequest& request) override;
  bool ApplyRequestHeaders(int32_t verb, const std::string& path, HttpRequest& request) override;
  bool DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                 ISyncBuffer* reply) override;
  // The service said the item is not there (404 "itemNotFound").
  bool IsNotFoundFailure() override;

  // One request with the 401 rule; the reply's body into `reply`.
  bool DoRequestVerb(const std::string& verb, const std::string& path, const std::string* body,
                     std::string* reply);

  std::string m_strClientId;
  std::string m_strClientSecret;
  std::string m_strAccessToken;
  std::string m_strRefreshToken;
  std::string m_strServiceErrorCode;
  std::string m_strServiceErrorMessage;
  uint32_t m_nRenewals = 0;
  std::string m_strGraphHost;
  std::string m_strSignInHost;

 private:
  // True when a 401 may be answered by a renewal, which then succeeded.
  bool RenewAfterDenial();
  // The content at the redirect's https address, fetched without credentials.
  bool FollowDownload(const HttpRequest& moved, const std::string& local);
  bool PutSession(const std::string& local, const std::string& remote,
                  InternetProgressFn progress, void* context, bool& denied);
};

}  // namespace qv
