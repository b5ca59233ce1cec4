// The OneDrive client over the Graph interface: items by their path below the
// drive's root, the access token as bearer, renewed with the refresh token
// when the service answers 401 (at most three times in a row). The bearer
// goes only to the configured Graph host (the service's "api" host); an
// upload session's URL authorises itself and gets none, nor does the address
// a download is redirected to (https only). An upload session's chunks follow
// the ranges the service still expects. A listing is whole or fails. Only the
// worker that opened its session calls it, one call at a time (the JSON
// service base says so).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/JsonServiceEngine.h"

namespace qv {

class COneDriveEngine : public CJsonServiceEngine {
 public:
  static constexpr uint64_t kChunkSize = 8388608;
  // Chunks in a row of which the service takes nothing before an upload fails.
  static constexpr uint32_t kStalledChunkLimit = 3;

  COneDriveEngine() : CJsonServiceEngine("onedrive") {}

  // Connects to the host over HTTPS; false with the error recorded.
  bool Reconnect(const std::string& host) { return ConnectSecure(host); }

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
  // The service said the item is not there (404 "itemNotFound").
  bool IsNotFoundFailure() override;

 protected:
  // Every request that sends or changes an item is typed as JSON.
  bool TypesAsJson(const std::string& verb, bool withBody) const override;
  // The storage interface's paths go as they are.
  std::string RequestPath(const std::string& path) override { return path; }

 private:
  // One upload session's chunks: a refused token is `denied` (the upload
  // starts again after a renewal), any other failure is final.
  bool PutSession(const std::string& local, const std::string& remote,
                  InternetProgressFn progress, void* context, bool& denied);
};

}  // namespace qv
