// The storage work of the metadata chunks, run by the operations' tasks on
// worker threads. Chunk files lie beside the storage's metadata file.
#pragma once

#include <string>
#include <vector>

#include "engine/chunks/IncrementalChunkHolder.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv {

// Copies every chunk file of the storage's metadata folder into the cache
// folder (made private on the first copy) and answers the names copied, in
// listing order. Entries that are folders or whose names fail the chunk-name
// test are passed over; so is one that cannot be copied. A storage without a
// metadata file or folder has no chunks; a listing that fails for any other
// reason than a missing folder is a failure.
HRESULT FetchMetadataChunks(ISyncPhysicalSystem* storage, const std::string& cacheFolder,
                            std::vector<std::string>& names);

// Writes the document to the storage's metadata file (nothing for a storage
// without one); on a local drive, only after its file system was written out.
// Only when that succeeded and names were given: deletes the named chunk
// files beside it (failures passed over), then the cache folder.
HRESULT WriteMetadataAndRemoveChunks(ISyncPhysicalSystem* storage, ISyncBuffer* document,
                                     const std::vector<std::string>& names,
                                     const std::string& cacheFolder);

// A copy task's upload of the local chunk file, when the holder asks for one:
// a snapshot of its whole records goes to the storage under a new chunk name.
// Answers the name, or empty when nothing was uploaded (the request stands then).
std::string UploadLocalChunk(ISyncPhysicalSystem* storage, CIncrementalChunkHolder* holder);

// A storage result that means the item or its folder is not there.
bool MeansNotThere(HRESULT result);

// The path of `name` in the folder of the storage's metadata file.
HRESULT ChunkPathOnStorage(ISyncPhysicalSystem* storage, const std::string& name,
                           ComPtr<ISyncPathAttribute>& path);

}  // namespace qv
