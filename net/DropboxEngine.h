// The Dropbox client over its HTTP API: JSON calls on the API host, file
// transfers on the content host (the service's "api" and "content" hosts),
// items by their path, every request with the bearer token, which does not
// expire. A listing is whole or fails; only the service's own "not found" and
// "exists" conflicts count as done. Only the worker that opened its session
// calls it, one call at a time (the JSON service base says so).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/JsonServiceEngine.h"

namespace qv {

// The service's form of an item path: a leading "/", the root empty.
std::string DropboxApiPath(const std::string& path);

class CDropboxEngine : public CJsonServiceEngine {
 public:
  static constexpr uint64_t kPieceSize = 4194304;

  CDropboxEngine() : CJsonServiceEngine("drb") {}

  // Connects to the content host, or else the API host.
  bool Start(bool content);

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
  bool CheckServerReply(HttpRequest& request) override;
  bool ApplyRequestHeaders(int32_t verb, const std::string& path, HttpRequest& request) override;
  bool DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                 ISyncBuffer* reply) override;
  // The service said the path is not there (409 "path/not_found").
  bool IsNotFoundFailure() override;

  // POSTs the JSON text to the API path; the reply's body into `reply`.
  bool PostJson(const std::string& path, const std::string& json, std::string* reply);

 private:
  bool Upload(const std::string& local, const std::string& remote, InternetProgressFn progress,
              void* context);
  bool ConflictIs(std::string_view summary) const;
};

}  // namespace qv
