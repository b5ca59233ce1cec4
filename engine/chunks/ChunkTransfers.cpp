/*
 * Moves metadata chunks between a storage and the local cache folder. FetchMetadataChunks copies
 * them in and answers their names, the form in which WriteMetadataAndRemoveChunks takes the chunks
 * to delete once the document is written. In the other direction UploadLocalChunk sends a snapshot
 * of the local chunk file, and the holder's upload flag lets one copy at a time do so. The chunks'
 * place on the storage is derived from the parent folder of its metadata file.
 */
#include "engine/chunks/ChunkTransfers.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/PathHelpers.h"
#include "engine/chunks/ChunkCache.h"
#include "engine/chunks/ChunkRecord.h"
#include "framework/system/SystemDeletion.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/Volume.h"
#include "storage/StorageKinds.h"
#include "storage/local/FileSystemImpl.h"

namespace qv {
namespace {

HRESULT MetadataFolder(ISyncPhysicalSystem* storage, ComPtr<ISyncPathAttribute>& folder) {
  ComPtr<ISyncPathAttribute> file;
  HRESULT hr = storage->GetSpecialPath(kSpecialPathMetadataFile, file.Out());
  if (Failed(hr)) return hr;
  // Success without a path still means that there is no metadata file, so the callers get a
  // failure.
  if (!file) return E_FAIL;
  hr = file->GetParentPath(folder.Out());
  if (Failed(hr)) return hr;
  return folder ? S_OK : E_FAIL;
}

// Writes out the file system that holds a local folder, so that what the run
// copied there is on the disk before the folder's state says it is.
HRESULT WriteOutLocalVolume(ISyncPhysicalSystem* storage) {
  if (!IsLocalDrive(storage)) return S_OK;
  ComPtr<ISyncPathAttribute> root;
  std::string folder;
  if (Failed(storage->GetSpecialPath(kSpecialPathRoot, root.Out())) ||
      !GetHumanReadablePathText(storage, root.Get(), folder) || folder.empty())
    return E_FAIL;
  bool reached = false;
  return SyncVolumeOf(folder, reached);
}

// The listed entry's own name when it is a chunk file.
bool ChunkFileName(ISyncItemCharacteristics* item, ComPtr<ISyncPathAttribute>& location,
                   std::string& name) {
  int32_t collection = 0;
  const char* text = nullptr;
  if (Failed(item->IsCollection(&collection)) || collection ||
      Failed(item->GetLocation(location.Out())) || !location ||
      Failed(GetNameFromPath(location.Get(), &text)) || !text)
    return false;
  name = text;
  return IsChunkName(name);
}

HRESULT PathInFolder(ISyncPhysicalSystem* storage, ISyncPathAttribute* folder,
                     const std::string& name, ComPtr<ISyncPathAttribute>& path) {
  ComPtr<ISyncAttribute> nameValue;
  const HRESULT hr = MakeStringAttribute(NullCID, name.c_str(), nameValue);
  if (Failed(hr)) return hr;
  return storage->CreatePathAttribute(nameValue.Get(), folder, path.Out());
}

}  // namespace

bool MeansNotThere(HRESULT result) {
  // Win32 "file not found" and "path not found".
  const uint32_t code = static_cast<uint32_t>(result) & 0xFFFF;
  // 0x80070002 passes, while 0x80070005 has the same upper half but code 5 and does not.
  return (static_cast<uint32_t>(result) & 0xFFFF0000) == 0x80070000 && (code == 2 || code == 3);
}

HRESULT ChunkPathOnStorage(ISyncPhysicalSystem* storage, const std::string& name,
                           ComPtr<ISyncPathAttribute>& path) {
  ComPtr<ISyncPathAttribute> folder;
  const HRESULT hr = MetadataFolder(storage, folder);
  return Failed(hr) ? hr : PathInFolder(storage, folder.Get(), name, path);
}

HRESULT FetchMetadataChunks(ISyncPhysicalSystem* storage, const std::string& cacheFolder,
                            std::vector<std::string>& names) {
  names.clear();
  if (!storage || cacheFolder.empty()) return E_INVALIDARG;
  ComPtr<ISyncPathAttribute> folder;
  // Any failure to find the folder counts as having no chunks, and names stays empty.
  if (Failed(MetadataFolder(storage, folder))) return S_OK;
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  HRESULT hr = storage->FindFirstItem(folder.Get(), &handle, item.Out());
  if (Failed(hr)) return MeansNotThere(hr) ? S_OK : hr;
  bool folderMade = false;
  while (item) {
    ComPtr<ISyncPathAttribute> location;
    std::string name;
    // The name test also keeps a listed entry from leaving the cache folder through "/" and from
    // replacing the local chunk file, whose name "defch" has no extension.
    if (ChunkFileName(item.Get(), location, name)) {
      if (!folderMade) folderMade = Succeeded(MakePrivateFolderWithParents(cacheFolder));
      if (Succeeded(storage->GetItem(location.Get(), JoinPath(cacheFolder, name).c_str())))
        names.push_back(name);
    }
    item.Reset();
    hr = storage->FindNextItem(&handle, item.Out());
    if (Failed(hr)) break;
  }
  if (!handle) return hr;
  // The handle is closed after a failed listing too, and the listing's failure is then the one
  // answered.
  const HRESULT closed = storage->FindCloseItem(handle);
  return Failed(hr) ? hr : closed;
}

HRESULT WriteMetadataAndRemoveChunks(ISyncPhysicalSystem* storage, ISyncBuffer* document,
                                     const std::vector<std::string>& names,
                                     const std::string& cacheFolder) {
  if (!storage || !document) return E_INVALIDARG;
  ComPtr<ISyncPathAttribute> file;
  HRESULT hr = storage->GetSpecialPath(kSpecialPathMetadataFile, file.Out());
  if (Failed(hr) || !file) return hr;
  // The order matters: copied files reach the disk, then the document is written, then the chunks
  // go. A failure up to the write leaves the chunks in place. The document must already hold the
  // records of the named chunks, since these are deleted below.
  hr = WriteOutLocalVolume(storage);
  if (Failed(hr)) return hr;
  hr = storage->WriteItem(file.Get(), document);
  if (Failed(hr) || names.empty()) return hr;
  ComPtr<ISyncPathAttribute> folder;
  hr = file->GetParentPath(folder.Out());
  if (Failed(hr) || !folder) return Failed(hr) ? hr : E_FAIL;
  for (const std::string& name : names) {
    ComPtr<ISyncPathAttribute> chunk;
    if (Succeeded(PathInFolder(storage, folder.Get(), name, chunk)))
      storage->DeleteItem(chunk.Get(), nullptr);
  }
  // The local chunk file lies in the cache folder and goes with it, so its records must be in the
  // document as well.
  if (!cacheFolder.empty()) DeleteFolderTree(cacheFolder);
  return S_OK;
}

std::string UploadLocalChunk(ISyncPhysicalSystem* storage, CIncrementalChunkHolder* holder) {
  // Taking the request is the last test, so a null argument does not use it up.
  if (!storage || !holder || !holder->TakeUploadRequest()) return {};
  const std::string name = holder->CreateChunkName();
  const std::string snapshot = LocalChunkSnapshotPath(holder->GetChunkFilePath(), name);
  if (!TakeLocalChunkSnapshot(holder->GetChunkFilePath(), snapshot)) {
    holder->GiveBackUploadRequest();
    return {};
  }
  ComPtr<ISyncPathAttribute> target;
  if (Failed(ChunkPathOnStorage(storage, name, target)) ||
      Failed(storage->PutItem(snapshot.c_str(), target.Get()))) {
    RemoveFile(snapshot);
    // The flag returns to 1, and a later copy tries again under a new name.
    holder->GiveBackUploadRequest();
    return {};
  }
  // On success the snapshot file and the taken flag stay: RemoveUploadedRecords needs the snapshot
  // to cut the local file, and SetUploadRequested(0) ends the request.
  return name;
}

}  // namespace qv
