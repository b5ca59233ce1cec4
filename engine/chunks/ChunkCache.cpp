#include "engine/chunks/ChunkCache.h"

#include <algorithm>
#include <cerrno>

#include "engine/chunks/ChunkFileReader.h"
#include "engine/chunks/ChunkRecord.h"
#include "framework/values/KeyConversions.h"
#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/InputFile.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/UserFolders.h"

namespace qv {
namespace {

constexpr char kCacheFolderName[] = "_QUELVAR";

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  InputFile file;
  uint64_t size = 0;
  if (file.Open(path) != 0 || file.GetSize(size) != 0 || size > UINT32_MAX) return false;
  bytes.resize(static_cast<size_t>(size));
  size_t got = 0;
  if (file.Read(bytes.data(), bytes.size(), got) != 0) return false;
  bytes.resize(got);
  return true;
}

bool WritePrivateFile(const std::string& path, std::span<const uint8_t> bytes) {
  AtomicFile file(path, 0600);
  return file.Open() && file.Write(reinterpret_cast<const char*>(bytes.data()), bytes.size()) &&
         file.Commit();
}

}  // namespace

std::string ChunkCacheFolder(const CID& treeId) {
  std::string base;
  if (UserCacheFolder(base) != S_OK) return {};
  return JoinPath(JoinPath(base, kCacheFolderName), IDToHexText(treeId)) + "/";
}

bool AppendLocalChunkRecord(const std::string& cacheFolder, std::span<const uint8_t> record) {
  if (cacheFolder.empty() || record.empty()) return false;
  // Every copied file appends a record: the folder is made only when the
  // file cannot be opened for want of it, not level by level each time. Only
  // a failed open is retried; a short write must not be followed by a second
  // copy of the record.
  const std::string path = JoinPath(cacheFolder, kLocalChunkFileName);
  const Win32Code appended = AppendToPrivateFile(path, record);
  if (appended != Win32ErrorFromErrno(ENOENT)) return appended == 0;
  MakePrivateFolderWithParents(cacheFolder);
  return AppendToPrivateFile(path, record) == 0;
}

std::string LocalChunkSnapshotPath(const std::string& localChunkPath,
                                   const std::string& chunkName) {
  return localChunkPath + "-" + chunkName;
}

bool TakeLocalChunkSnapshot(const std::string& localChunkPath, const std::string& snapshotPath) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(localChunkPath, bytes)) return false;
  // A record being appended as the file is read is not whole yet: it waits.
  bytes.resize(WholeChunkRecordsLength(bytes));
  if (bytes.empty()) return false;
  return WritePrivateFile(snapshotPath, bytes);
}

void RemoveUploadedRecords(const std::string& localChunkPath, const std::string& snapshotPath) {
  std::vector<uint8_t> sent, local;
  if (ReadWholeFile(snapshotPath, sent) && !sent.empty() && ReadWholeFile(localChunkPath, local) &&
      local.size() >= sent.size() && std::equal(sent.begin(), sent.end(), local.begin())) {
    const std::span<const uint8_t> rest(local.data() + sent.size(), local.size() - sent.size());
    if (rest.empty())
      RemoveFile(localChunkPath);
    else
      WritePrivateFile(localChunkPath, rest);
  }
  RemoveFile(snapshotPath);
}

}  // namespace qv
