// The Google Drive client over the Drive interface v2. Items go by identifier
// ("root" is the top of the drive); titles are case-sensitive and may repeat,
// and a path names the first item of its title the service lists. The access
// token goes as "OAuth" authorisation to the API host and to the configured
// download domain (the service's "download" host) only; a refused token
// ("Invalid Credentials") is refreshed at the API host's token endpoint and
// the request repeated, at most three times in a row. A replaced file is
// uploaded beside the old one, which is deleted after: nothing is lost in
// between. Only the worker that opened its session calls it, one call at a
// time (the JSON service base says so).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/IdentifiedItemsEngine.h"

namespace qv {

class CGoogleDriveEngine : public CIdentifiedItemsEngine {
 public:
  static constexpr uint32_t kRedirectLimit = 5;
  // The size of an item the service gives none for (a Google document).
  static constexpr uint64_t kUnknownSize = ~uint64_t{0};

  CGoogleDriveEngine() : CIdentifiedItemsEngine("gdrive", "root", false) {}

  // The service and the account's tokens, the convert flag and the export
  // formats by index.
  bool SetParameters(const CloudService& service, const std::string& accessToken,
                     const std::string& refreshToken, int32_t convert, uint32_t docFormat,
                     uint32_t sheetFormat, uint32_t presentationFormat);
  // Connects to the host over HTTPS; false with the error recorded.
  bool Start(const std::string& host);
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

  // The chosen export format of a Google document's type; empty for a type
  // that has none.
  std::string ExportType(const std::string& type) const;

 protected:
  int ReadEntry(const JsonMembers& item, Entry& entry) const override;
  // The new file goes beside the old one, which is deleted after it.
  bool Replace(const std::string& local, const std::string& key, const std::string& name,
               const std::string& parentId, const Known& old, InternetProgressFn progress,
               void* context) override;
  // The service calls a refused token "Invalid Credentials", whatever the status.
  bool IsDenial() const override { return m_ServiceError.message == "Invalid Credentials"; }
  // A deletion is typed as JSON too.
  bool TypesAsJson(const std::string& verb, bool withBody) const override;

 private:
  // The API host and the download domain with its hosts.
  bool MayCarryToken(const std::string& host) const;
  // The upload's address on the API host; false for any other.
  bool StartUpload(const std::string& name, const std::string& parentId, uint64_t size,
                   std::string& path);

  int32_t m_bConvertToGDocs = 0;
  std::string m_strDocExportType;
  std::string m_strSpreadSheetExportType;
  std::string m_strPresentationExportType;
};

}  // namespace qv
