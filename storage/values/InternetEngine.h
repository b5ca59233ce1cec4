// The protocol client of a remote backend, as the backends' common base drives
// it: whole-file transfers, moves, removals, folders, an item's listing record
// and size, and the client's last error. Paths are remote paths with "/" as
// separator; the operations answer true for success.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Com.h"
#include "platform/FindData.h"

namespace qv {

// Called while a file moves, with the total and the bytes done so far; its
// answer is not used, so a transfer runs until it ends.
using InternetProgressFn = int32_t (*)(const uint64_t* total, const uint64_t* done, void* context);

class CInternetEngine {
 public:
  virtual ~CInternetEngine() = default;

  // Downloads the remote file into the local file; progress may be null.
  virtual bool GetFile(const std::string& remote, const std::string& local,
                       InternetProgressFn progress, void* context) = 0;
  virtual bool PutFile(const std::string& local, const std::string& remote,
                       InternetProgressFn progress, void* context) = 0;
  // Renames or moves a remote item.
  virtual bool MoveFile(const std::string& from, const std::string& to) = 0;
  virtual HRESULT RemoveFile(const std::string& path) = 0;
  // Makes the folder and its missing parents; an existing folder is success.
  virtual bool CreateDir(const std::string& path) = 0;
  // The size of the item's listing record; 0 and false when it cannot be read.
  virtual bool GetFileSize(const std::string& path, uint64_t& size);
  // False when the item does not exist or cannot be read.
  virtual bool GetFileCharacteristicsByPath(const std::string& path, FindData& found) = 0;
  // Empty when no error is recorded.
  virtual std::string GetLastErrorText() = 0;
  // True when uploads go to a temporary name first and are then moved into
  // place (the FTP and SFTP clients); false for the HTTP clients.
  virtual bool UseSafeUpload() { return true; }
};

}  // namespace qv
