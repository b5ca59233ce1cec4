// The base of the clients of services that address items by identifier, not
// by path. It answers the path-based calls of the remote backends by
// resolving each path from the nearest folder whose identifier it knows, and
// keeps for the session what listings, uploads and new folders told it: a
// folder it has listed whole answers for its children without a request. An
// identifier the service calls gone is dropped and its path resolved once
// more. Each service gives the operations by identifier.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/JsonReply.h"
#include "net/JsonServiceEngine.h"

namespace qv {

class CIdentifiedItemsEngine : public CJsonServiceEngine {
 public:
  // An item a listing or a change told of.
  struct Entry {
    std::string id;
    FindData found;
    bool IsFolder() const { return (found.dwFileAttributes & kFileAttributeDirectory) != 0; }
  };

  bool OpenInternetSession() override;

  // The service's operations by identifier; a failure leaves the error
  // text and the status (404 for an item that is gone).
  virtual bool ListFolder(const std::string& id, std::vector<Entry>& entries) = 0;
  virtual bool GetItemById(const std::string& id, bool folder, Entry& entry) = 0;
  // `existed` tells whether a folder of that name was there already.
  virtual bool CreateFolderIn(const std::string& name, const std::string& parentId, Entry& made,
                              bool& existed) = 0;
  // `replacedId` names the item the new one replaces, empty for none.
  virtual bool UploadInto(const std::string& local, const std::string& name,
                          const std::string& parentId, const std::string& replacedId, Entry& made,
                          InternetProgressFn progress, void* context) = 0;
  // Moves and renames in one.
  virtual bool UpdateItem(const std::string& id, bool folder, const std::string& name,
                          const std::string& parentId, Entry* updated) = 0;
  virtual bool DeleteItem(const std::string& id, bool folder) = 0;
  virtual bool DownloadById(const std::string& id, const std::string& local) = 0;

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

 protected:
  struct Known {
    std::string id;
    bool folder = false;
    bool complete = false;  // a folder whose every child is known
    std::string name;       // as the service writes it
  };
  enum class Lookup { Found, Missing, Failed };

  // `label` begins the error texts, `rootId` names the top of the account;
  // `foldsCase` when the service ignores letter case in names.
  CIdentifiedItemsEngine(std::string label, const char* rootId, bool foldsCase)
      : CJsonServiceEngine(std::move(label)), m_strRootId(rootId), m_bFoldsCase(foldsCase) {}

  // Fills the entry from one item of the service's JSON: 0 filled, 1
  // skipped (an item without a name), 2 unreadable.
  virtual int ReadEntry(const JsonMembers& item, Entry& entry) const = 0;
  // The entries of a listing page's items, the skipped ones left out; false,
  // with the error recorded, at the first that cannot be read.
  bool ReadEntries(const JsonValue& items, std::vector<Entry>& entries);
  // The one item a reply's body is.
  bool ReadReplyEntry(const std::string& reply, Entry& entry) const;

  // Puts the file where the key's item is; `old` is that item.
  virtual bool Replace(const std::string& local, const std::string& key, const std::string& name,
                       const std::string& parentId, const Known& old, InternetProgressFn progress,
                       void* context) = 0;
  // After a new file's upload failed: true when the service's answer lets
  // the upload go on another way, and it did.
  virtual bool UploadOverTaken(const std::string& local, const std::string& key,
                               const std::string& name, const std::string& parentId,
                               InternetProgressFn progress, void* context);

  // The key of a path in the map: its names (folded where the service
  // ignores case) joined by "/" without a leading one; "" is the root.
  std::string Key(const std::string& parent, const std::string& name) const;
  std::string PathKey(const std::string& path) const;

  // After an upload whose answer broke off: the new item of the file's name
  // and size in the folder, when the service stored it (never the item it
  // replaces).
  bool FindUploaded(const std::string& local, const std::string& name, const std::string& parentId,
                    const std::string& replacedId, Entry& made);

  void Remember(const std::string& key, const Entry& entry);
  void Forget(const std::string& key);

  std::map<std::string, Known> m_Known;
  // The item just uploaded, for the read-back that follows.
  std::optional<std::pair<std::string, FindData>> m_JustWritten;

 private:
  // The item of a path, resolved from its nearest known folder.
  Lookup Resolve(const std::string& path, Known& item);
  // Resolve once more after the service said a known identifier is gone.
  Lookup ResolveAfresh(const std::string& path, Known& item);
  // Lists the folder of the key and learns its children.
  Lookup Learn(const std::string& key, const std::string& id);
  void Rename(const std::string& from, const std::string& to);
  Lookup Failure();

  std::string m_strRootId;
  bool m_bFoldsCase;
  bool m_bNotFound = false;
};

}  // namespace qv
