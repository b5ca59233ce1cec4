// The Box client over its REST interface 2.0. Box addresses items by
// identifier ("0" is the account's root folder); names are compared without
// regard to letter case, as the service does. The access token goes as bearer
// only to the configured API and upload hosts (the service's "api" and
// "content" hosts); a download is redirected to an address that authorises
// itself (https only, at most five hops). A 401 renews the tokens at the web
// host ("token") and repeats the request, at most three times in a row. A
// replaced file is renamed aside, the new one uploaded, and the old one
// deleted after the upload or renamed back after a failure: nothing is lost
// in between. Only the worker that opened its session calls it, one call at a
// time (the JSON service base says so).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/IdentifiedItemsEngine.h"

namespace qv {

class CBoxEngine : public CIdentifiedItemsEngine {
 public:
  static constexpr uint64_t kDefaultUploadLimit = 262144000;
  static constexpr uint32_t kRedirectLimit = 5;
  static constexpr const char* kRootId = "0";

  CBoxEngine() : CIdentifiedItemsEngine("box", kRootId, true) {}

  // Connects to the host over HTTPS; false with the error recorded.
  bool Start(const std::string& host);
  // Reads the account's upload limit.
  bool GetUserInfo();
  uint64_t MaxUploadSize() const { return m_nMaxUploadSize; }

  bool ListFolder(const std::string& id, std::vector<Entry>& entries) override;
  bool GetItemById(const std::string& id, bool folder, Entry& entry) override;
  bool CreateFolderIn(const std::string& name, const std::string& parentId, Entry& made,
                      bool& existed) override;
  bool UploadInto(const std::string& local, const std::string& name, const std::string& parentId,
                  const std::string& replacedId, Entry& made, InternetProgressFn progress,
                  void* context) override;
  bool UpdateItem(const std::string& id, bool folder, const std::string& name,
                  const std::string& parentId, Entry* updated) override;
  bool DeleteItem(const std::string& id, bool folder) override;
  bool DownloadById(const std::string& id, const std::string& local) override;

  bool CheckServerReply(HttpRequest& request) override;
  bool ApplyRequestHeaders(int32_t verb, const std::string& path, HttpRequest& request) override;

 protected:
  int ReadEntry(const JsonMembers& item, Entry& entry) const override;
  // The old file steps aside in its folder until the new one is whole.
  bool Replace(const std::string& local, const std::string& key, const std::string& name,
               const std::string& parentId, const Known& old, InternetProgressFn progress,
               void* context) override;
  // A name taken by an item the session did not know of is replaced.
  bool UploadOverTaken(const std::string& local, const std::string& key, const std::string& name,
                       const std::string& parentId, InternetProgressFn progress,
                       void* context) override;

 private:
  bool SendUpload(const std::string& local, const std::string& name, const std::string& parentId,
                  Entry& made, InternetProgressFn progress, void* context, bool& broken);

  // The item a 409 of the last reply names as standing in the way.
  std::string m_strConflictId;
  uint64_t m_nMaxUploadSize = kDefaultUploadLimit;
};

}  // namespace qv
