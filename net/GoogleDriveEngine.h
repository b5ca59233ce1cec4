// The Google Drive client over the Drive interface v2. Items go by
// identifier ("root" is the top of the drive); titles are case-sensitive and
// may repeat, and a path names the first item of its title the service
// lists. The access token goes as "OAuth" authorisation to the API host and
// to the configured download domain only; a refused token ("Invalid
// Credentials") is refreshed at the token host and the request repeated, at
// most three times in a row. A replaced file is uploaded beside the old one,
// which is deleted after: nothing is lost in between.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/IdentifiedItemsEngine.h"

namespace qv {

class CGoogleDriveEngine : public CIdentifiedItemsEngine {
 public:
  static constexpr uint32_t kRefreshLimit = 3;
  static constexpr uint32_t kRedirectLimit = 5;
  // The size of an item the service gives none for (a Google document).
  static constexpr uint64_t kUnknownSize = ~uint64_t{0};

  CGoogleDriveEngine() : CIdentifiedItemsEngine("root", false) {}

  // The account's texts, the convert flag and the export formats by index.
  bool SetParameters(const std::string& clientId, const std::string& clientSecret,
                     const std::string& accessToken, const std::string& refreshToken,
                     int32_t convert, uint32_t docFormat, uint32_t sheetFormat,
                     uint32_t presentationFormat);
  // Connects to the host over HTTPS; false with the error recorded.
  bool Start(const std::string& host);
  // A new access token from the token host, then the API host again.
  bool RefreshOAuthAccessToken();
  // Names of the application's own items, made hidden and never converted.
  static bool IsReservedItemName(const std::string& title);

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
  bool DoRequest(int32_t verb, const std::string& path, ISyncBuffer* body,
                 ISyncBuffer* reply) override;

  // One API request with the refresh rule; the reply's body into `reply`.
  bool DoRequestVerb(const std::string& verb, const std::string& path, const std::string* body,
                     std::string* reply);

  std::string m_strClientId;
  std::string m_strClientSecret;
  std::string m_strAccessToken;
  std::string m_strRefreshToken;
  int32_t m_bConvertToGDocs = 0;
  std::string m_strDocExportType;
  std::string m_strSpreadSheetExportType;
  std::string m_strPresentationExportType;
  std::string m_strLastServerMessage;
  uint32_t m_nRefreshCount = 0;
  std::string m_strApiHost;
  std::string m_strTokenHost;
  // Downloads from this domain and its hosts carry the token too.
  std::string m_strDownloadDomain;

 protected:
  // The new file goes beside the old one, which is deleted after it.
  bool Replace(const std::string& local, const std::string& key, const std::string& name,
               const std::string& parentId, const Known& old, InternetProgressFn progress,
               void* context) override;

 private:
  // True when a failed reply may be answered by a refresh, which then succeeded.
  bool RefreshAfterDenial();
  bool MayCarryToken(const std::string& host) const;
  // The upload's address on the API host; false for any other.
  bool StartUpload(const std::string& name, const std::string& parentId, uint64_t size,
                   std::string& path);
  bool Fetch(std::string link, const std::string& local);
};

}  // namespace qv
